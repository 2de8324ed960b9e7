/*
 * Builds the framed text buttons. NormalBtn lays out, at a fixed size, a row of an optional
 * leading widget or gap, a MarqueeLabel, and an optional trailing glyph or gap. It then paints its
 * rounded box and picks the label colour from highlightedByUser(). Two spacer items at the ends of
 * its row switch between centring the row and giving the label the room, depending on whether
 * there is text. CheckItem is a framed row with a label of up to two lines beside a check-box
 * glyph, placed by hand and mirrored for right-to-left layouts.
 */
#include "shared/widgets/normal_btn.h"

#include "l10n/app_localizations.h"
#include "shared/theme/texts.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/marquee_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexaro {

namespace {

const QColor kAmber(0xFFFFC107);

// A Material glyph in the button's row.
class GlyphView : public QWidget {
public:
    // Transparent to the mouse, so a press on the glyph reaches the button.
    GlyphView(char16_t glyph, QWidget* parent) : QWidget(parent), m_glyph(glyph) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Assets::drawMaterialIcon(p, rect(), m_glyph, 24, Qt::white);
    }

private:
    char16_t m_glyph;
};

// An invisible fixed-width spacer, 1 high, that lets the mouse through; the width is rounded, so
// 7.5 gives 8.
QWidget* gap(qreal width, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setFixedSize(int(std::lround(width)), 1);
    return w;
}

}  // namespace

// ----- NormalBtn -------------------------------------------------------------------------------

NormalBtn::Params NormalBtn::dialogParams(qreal width, QString text) {
    Params p;
    p.text = std::move(text);
    p.width = width;
    p.height = 40;
    p.radius = 4;
    p.color = QColor(0xFF7000E1);
    p.textStyle = AppFonts::textDarkTheme().bodyLarge;
    return p;
}

// Both buttons share every Params field except the text.
NormalBtn::YesCancel NormalBtn::makeYesCancel(Params params, QWidget* parent) {
    const AppLocalizations* l = AppLocalizations::of(parent);
    // Without a localisation object for parent, the buttons fall back to fixed English upper-case
    // labels.
    params.text = l ? l->upper(l->yes()) : QStringLiteral("YES");
    auto* yes = new NormalBtn(params, parent);
    // The object names let other code find either button by name among the parent's children.
    yes->setObjectName(QStringLiteral("yesButton"));
    params.text = l ? l->upper(l->cancel()) : QStringLiteral("CANCEL");
    auto* cancel = new NormalBtn(params, parent);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    return {yes, cancel};
}

NormalBtn::NormalBtn(Params params, QWidget* parent)
    : TapButton(parent), m_params(std::move(params)) {
    // The size comes from Params alone and is fixed before the row is built, so the row's content
    // never changes it.
    setFixedSize(sizeHint());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 0, 5, 0);
    row->setSpacing(0);
    const int pad = int(std::lround(m_params.iconPadding));
    if (m_params.icon) {
        // Reparenting hands the caller's widget to this button, which deletes it along with
        // itself; the widget ignores the mouse so that clicks fall to the button.
        m_params.icon->setParent(this);
        m_params.icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addSpacing(pad);
        row->addWidget(m_params.icon, 0, Qt::AlignVCenter);
        row->addSpacing(pad);
    } else {
        m_leftGap = gap(m_params.leftGap, this);
        row->addWidget(m_leftGap, 0, Qt::AlignVCenter);
    }
    m_label = new MarqueeLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setText(m_params.text);
    // An empty text hides the label, so the row holds only the icons or gaps.
    m_label->setVisible(!m_params.text.isEmpty());
    // Without a label the row is centred as a whole; with one the label takes all the free room.
    // The stretches stay in the row so that a label set later lays out as one given at once.
    m_leadStretch = new QSpacerItem(0, 0);
    // Inserted at index 0, ahead of any leading spacing already added, so fitStretches finds it as
    // the first item.
    row->insertItem(0, m_leadStretch);
    row->addWidget(m_label, 1);
    if (m_params.trailingIcon) {
        row->addSpacing(pad);
        row->addWidget(new GlyphView(*m_params.trailingIcon, this), 0, Qt::AlignVCenter);
        row->addSpacing(pad);
    } else {
        m_rightGap = gap(m_params.rightGap, this);
        row->addWidget(m_rightGap, 0, Qt::AlignVCenter);
    }
    m_tailStretch = new QSpacerItem(0, 0);
    // Added last, so fitStretches finds it as the final item.
    row->addItem(m_tailStretch);
    m_row = row;
    fitStretches();
    // Set before restyle(), which reads it.
    m_style = m_params.textStyle.value_or(AppFonts::textDarkTheme().titleMedium.withSize(15));
    restyle();
    // Hovering only recolours the button; the repaint comes from restyle's update().
    connect(this, &TapButton::hoverChanged, this, &NormalBtn::restyle);
}

QSize NormalBtn::sizeHint() const {
    // Ten more than the Params size on each axis; for example, a dialog button of width 120 is 130
    // by 50.
    return {int(std::lround(m_params.width + 10)), int(std::lround(m_params.height + 10))};
}

void NormalBtn::setText(const QString& text) {
    const bool had = !m_params.text.isEmpty();
    m_params.text = text;
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
    // Only a change between empty and non-empty text moves the stretches; any other text change
    // keeps the layout as it is.
    if (had != !text.isEmpty())
        fitStretches();
}

void NormalBtn::fitStretches() {
    // With empty text, both end spacers expand with stretch 1 and centre the icons. With text,
    // they shrink to a fixed zero and the label's stretch of 1 takes the free width.
    const QSizePolicy::Policy policy =
        m_params.text.isEmpty() ? QSizePolicy::Expanding : QSizePolicy::Fixed;
    m_leadStretch->changeSize(0, 0, policy, QSizePolicy::Minimum);
    m_tailStretch->changeSize(0, 0, policy, QSizePolicy::Minimum);
    const int stretch = m_params.text.isEmpty() ? 1 : 0;
    m_row->setStretch(0, stretch);
    m_row->setStretch(m_row->count() - 1, stretch);
    // Invalidated so the layout recomputes with the new spacer policies.
    m_row->invalidate();
}

qreal NormalBtn::widthFor(const QString& text) const {
    const qreal pad = m_params.iconPadding;
    const qreal lead =
        m_params.icon ? 2 * pad + m_params.icon->sizeHint().width() : m_params.leftGap;
    const qreal tail = m_params.trailingIcon ? 2 * pad + 24 : m_params.rightGap;
    // The width the row needs for a text: the leading part, the text's advance rounded up plus 1,
    // and the trailing part, where a trailing glyph counts as GlyphView's 24. With gaps of 10 and
    // an advance of 49.3, this gives 10 + 50 + 1 + 10 = 71.
    return lead + std::ceil(QFontMetricsF(m_style.fontFor(text)).horizontalAdvance(text)) + 1 +
           tail;
}

void NormalBtn::setWidth(qreal width) {
    // An unchanged width causes no resize and no relayout.
    if (width == m_params.width)
        return;
    m_params.width = width;
    setFixedSize(sizeHint());
    updateGeometry();
}

// A hidden label has no room, so a button without text reports 0.
int NormalBtn::labelRoom() const { return m_label->isVisible() ? m_label->width() : 0; }

QColor NormalBtn::currentBorderColor() const {
    // The border turns white while highlightedByUser() holds; otherwise it takes the Params
    // colour.
    return highlightedByUser() ? QColor(Qt::white) : m_params.borderColor;
}

QColor NormalBtn::currentTextColor() const {
    return highlightedByUser() ? kAmber : QColor(Qt::white);
}

void NormalBtn::restyle() {
    // The label keeps the base style and only its colour changes.
    m_label->setTextStyle(m_style.withColor(currentTextColor()));
    update();
}

void NormalBtn::paintEvent(QPaintEvent*) {
    // Focus changes repaint through TapButton; keep the label's colour with them.
    if (m_label->textStyle().color() != currentTextColor())
        m_label->setTextStyle(m_style.withColor(currentTextColor()));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 so the 2-wide border lies inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(currentBorderColor(), 2));
    p.setBrush(m_params.color);
    p.drawRoundedRect(r, m_params.radius, m_params.radius);
}

// ----- CheckItem -------------------------------------------------------------------------------

CheckItem::CheckItem(QString label, bool checked, QWidget* parent)
    : TapButton(parent), m_checked(checked) {
    m_label = new MarqueeLabel(this);
    m_label->setMaxLines(2);
    m_label->setText(label);
    // This also gives the label its first text style.
    setCheckedMark(checked);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(56);  // 50 and 3 above and below
}

QSize CheckItem::sizeHint() const { return {300, 56}; }

void CheckItem::setCheckedMark(bool checked) {
    m_checked = checked;
    m_label->setTextStyle(
        AppFonts::textDarkTheme().bodyLarge.withColor(checked ? kAmber : QColor(Qt::white)));
    update();
}

void CheckItem::setLabel(const QString& label) {
    m_label->setText(label);
    // A new label can wrap differently, so its height and place are worked out again.
    place();
}

QRectF CheckItem::boxRect() const { return QRectF(rect()).adjusted(5, 3, -5, -3); }

void CheckItem::resizeEvent(QResizeEvent*) { place(); }

void CheckItem::changeEvent(QEvent* event) {
    // Mirrors the label's place when the layout direction flips.
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
    TapButton::changeEvent(event);
}

void CheckItem::place() {
    const QRectF box = boxRect().adjusted(20, 0, -20, 0);
    // Label, 20 of space, a 24-pixel check box; the label one line high, or two when it wraps.
    const qreal room = std::max<qreal>(0, box.width() - 44);
    const int labelH = std::min(m_label->heightFor(int(room)),
                                std::max(m_label->sizeHint().height(), int(box.height())));
    m_label->setGeometry(
        visualRect(layoutDirection(), rect(),
                   QRectF(box.left(), box.center().y() - labelH / 2.0, room, labelH))
            .toAlignedRect());
}

void CheckItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box = boxRect();
    // The pointer changes nothing; the keyboard focus shows as an amber frame.
    p.setPen(QPen(hasFocus() ? kAmber : QColor(255, 255, 255, 77), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF icon = visualRect(layoutDirection(), rect(),
                                   {box.right() - 20 - 24, box.center().y() - 12, 24, 24});
    Assets::drawMaterialIcon(
        p, icon, m_checked ? material::checkBox : material::checkBoxOutlineBlank, 24, Qt::white);
}

}  // namespace vexaro

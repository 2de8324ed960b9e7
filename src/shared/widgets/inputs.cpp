/*
 * Builds three input widgets that draw their own frames around a borderless QLineEdit: a titled
 * field whose frame follows focus and validity, a masked PIN field that paints its own box and
 * hint, and a centred value with a copy button. The two fields watch their line edit's focus
 * through an event filter. They do this because the frame colour and the PIN hint depend on that
 * focus, and the line edit's focus events would not otherwise repaint the widget that draws them.
 * Each field makes its line edit the focus proxy, so giving the widget the focus puts it in the
 * text.
 */
#include "shared/widgets/inputs.h"

#include "shared/kit/window_toast.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vexaro {

namespace {

// Strips the line edit down to its text so that the box its owner paints behind it shows through:
// no frame, a transparent base and window, and the given colours for the text and the placeholder.
void styleField(QLineEdit* edit, const TextStyle& style, const QColor& placeholder) {
    edit->setFrame(false);
    style.applyToEdit(*edit);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Text, style.color());
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::PlaceholderText, placeholder);
    edit->setPalette(pal);
    edit->setAttribute(Qt::WA_TranslucentBackground);
    edit->setAutoFillBackground(false);
    // Under a window style sheet the field's box is the style sheet's, not the palette's; the
    // text colours stay the palette's.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
}

}  // namespace

// ----- NormalInputWidget -----------------------------------------------------------------------

class NormalInputWidget::Box : public QWidget {
public:
    // The box keeps its owner so that, at paint time, it can ask for the frame colour and the line
    // edit's focus; the owner is also its Qt parent.
    explicit Box(NormalInputWidget* owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The frame is 2 wide while the line edit holds the focus and 1 wide otherwise; its colour
        // comes from borderColor(), so a valid, unfocused field has a transparent frame.
        p.setPen(QPen(m_owner->borderColor(), m_owner->lineEdit()->hasFocus() ? 2 : 1));
        p.setBrush(QColor(0, 0, 0, 97));  // black at 38 %
        // Half a pixel in on each side keeps the 1-pixel stroke inside the widget instead of cut
        // off by its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    NormalInputWidget* m_owner;
};

NormalInputWidget::NormalInputWidget(QString title, QString hint, qreal padding, bool valid,
                                     qreal height, QWidget* parent)
    : QWidget(parent), m_valid(valid) {
    const TextStyle& body = AppFonts::textDarkTheme().bodyLarge;
    // The padding serves both as the space under the title and as the box's left and right margin;
    // for example, 12.4 becomes 12 for both.
    const int pad = int(std::lround(padding));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    body.applyTo(*m_title);
    column->addWidget(m_title, 0, Qt::AlignLeft);
    column->addSpacing(pad);
    m_box = new Box(this);
    m_box->setFixedHeight(int(std::lround(height)));
    auto* inner = new QHBoxLayout(m_box);
    // The 10 at the bottom lifts the line edit, which is centred vertically in the remaining
    // space, above the box's middle.
    inner->setContentsMargins(pad, 0, pad, 10);
    m_edit = new QLineEdit(m_box);
    styleField(m_edit, body, QColor::fromRgba(0x89FFFFFF));
    m_edit->setPlaceholderText(hint);
    m_edit->setTextMargins(0, 0, 0, 0);
    inner->addWidget(m_edit, 1, Qt::AlignVCenter);
    column->addWidget(m_box);
    connect(m_edit, &QLineEdit::textChanged, this, &NormalInputWidget::textChanged);
    // Enter only clears the focus; the FocusOut that follows reaches eventFilter and repaints the
    // box without the focus frame.
    connect(m_edit, &QLineEdit::returnPressed, m_edit, [this] { m_edit->clearFocus(); });
    // Box reads the focus only when it paints, so focus changes on the line edit must be caught
    // here; see eventFilter.
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
}

QColor NormalInputWidget::borderColor() const {
    if (!m_valid)
        return QColor(0xFFF44336);
    // An invalid field keeps the red frame whether focused or not; a valid one shows a frame only
    // while focused.
    return m_edit->hasFocus() ? QColor(0xFFFFC107) : QColor(Qt::transparent);
}

bool NormalInputWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_box->update();
    // The event is passed on unchanged, so the line edit still handles its own focus.
    return QWidget::eventFilter(watched, event);
}

void NormalInputWidget::setTitle(const QString& title) { m_title->setText(title); }

QString NormalInputWidget::title() const { return m_title->text(); }

void NormalInputWidget::setValid(bool valid) {
    m_valid = valid;
    // The frame is drawn by Box, not by this widget, so Box is the one repainted.
    m_box->update();
}

// ----- LockInputWidget -------------------------------------------------------------------------

LockInputWidget::LockInputWidget(bool dark, bool valid, QWidget* parent)
    : QWidget(parent), m_dark(dark), m_valid(valid) {
    // A fixed 50 high and free to widen; the 2-wide pen drawn 1 in from the edge keeps the frame
    // wholly inside.
    setFixedHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // 20 on the left but 2 elsewhere; the line edit centres its text in the rest.
    row->setContentsMargins(20, 2, 2, 2);
    m_edit = new QLineEdit(this);
    const TextStyle style = AppFonts::textDarkTheme().titleLarge.withSize(20).withLetterSpacing(20);
    styleField(m_edit, style, style.color());
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setEchoMode(QLineEdit::Password);
    // Each character shows as a bullet.
    m_edit->setStyleSheet(QStringLiteral(
        "QLineEdit { lineedit-password-character: 8226; background: transparent; }"));
    m_edit->setPlaceholderText(QStringLiteral("****"));
    m_edit->setMaxLength(kMaxLength);
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    row->addWidget(m_edit);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        // The focus is cleared before submitted is emitted, so a slot that checks or moves the
        // focus sees the field already unfocused.
        m_edit->clearFocus();
        emit submitted(m_edit->text());
    });
    // Every edit repaints this widget, since paintEvent draws the hint only while the text is
    // empty.
    connect(m_edit, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
}

bool LockInputWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

QColor LockInputWidget::fillColor() const {
    return m_dark ? QColor(0, 0, 0, 138) : QColor(255, 255, 255, 26);  // black 54 %, white 10 %
}

void LockInputWidget::setValid(bool valid) {
    m_valid = valid;
    update();
}

void LockInputWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(borderColor(), 2));
    p.setBrush(fillColor());
    // Inset by 1 so the 2-wide stroke falls inside the widget; the corner radius is 4.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    // A centred line edit hides its hint while focused; the PIN field keeps showing it.
    if (m_edit->hasFocus() && m_edit->text().isEmpty()) {
        p.setFont(m_edit->font());
        p.setPen(m_edit->palette().color(QPalette::PlaceholderText));
        // The line edit is a direct child, so its geometry is already in this widget's
        // coordinates, and the hint lands where the line edit itself would centre it.
        p.drawText(m_edit->geometry(), Qt::AlignCenter, m_edit->placeholderText());
    }
}

// ----- CopyTextWidget --------------------------------------------------------------------------

namespace {

// Draws the copy glyph at 15 in a 24×24 button: amber while highlightedByUser() holds, translucent
// white otherwise.
class CopyButton : public TapButton {
public:
    explicit CopyButton(QWidget* parent) : TapButton(parent) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Assets::drawMaterialIcon(
            p, rect(), material::contentCopy, 15,
            highlightedByUser() ? QColor(0xFFFFC107) : QColor(255, 255, 255, 179));
    }
};

}  // namespace

CopyTextWidget::CopyTextWidget(QString text, QString toastText, qreal gap,
                               const TextStyle& textStyle, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_toastText(std::move(toastText)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretches on both sides centre the group. The gap sits inside the group, before the
    // label, so a gap of 24 shifts the label and button 12 to the right of the true centre.
    row->addStretch(1);
    row->addSpacing(int(std::lround(gap)));
    m_label = new QLabel(m_text, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    textStyle.applyTo(*m_label);
    row->addWidget(m_label);
    m_button = new CopyButton(this);
    row->addWidget(m_button);
    row->addStretch(1);
    // The click copies m_text, which setText keeps equal to the shown text; an empty toast text
    // copies without showing any toast.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_text);
        if (!m_toastText.isEmpty())
            kit::showToast(this, m_toastText);
    });
}

// Both are updated together, so the clipboard gets what the label shows.
void CopyTextWidget::setText(const QString& text) {
    m_text = text;
    m_label->setText(text);
}

}  // namespace vexaro

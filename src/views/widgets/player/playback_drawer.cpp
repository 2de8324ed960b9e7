/*
 * Builds and paints the settings drawer: three speed rows, four picture-in-picture corner rows
 * with turned icons, a stepped size slider and two aspect rows, stacked in one column. Clicks
 * become the speedChosen, cornerChosen, aspectChosen and sizeChanged signals, and the drawer keeps
 * no chosen value of its own. Values come in through setValues, which marks the matching rows and
 * moves the slider with m_setting raised, so programmatic moves do not echo back as sizeChanged.
 * DrawerChoiceRow paints its own hover shade, optional rotated icon and amber selected text.
 */
#include "views/widgets/player/playback_drawer.h"

#include "shared/theme/texts.h"
#include "l10n/app_localizations.h"
#include "shared/widgets/assets.h"
#include "views/widgets/player/control_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

namespace vexaro {

namespace {

const QColor kAmber = QColor::fromRgba(0xFFFFC107);

// Bold white large title used for each section heading.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    AppFonts::textDarkTheme()
        .titleLarge.withWeight(AppFonts::fontWeightBold)
        .withColor(Qt::white)
        .applyTo(*label);
    return label;
}

// Empty string when no localizations can be reached from context.
QString text(const QWidget* context, MessageKey key) {
    const AppLocalizations* texts = AppLocalizations::of(context);
    return texts ? texts->text(key) : QString();
}

}  // namespace

DrawerChoiceRow::DrawerChoiceRow(QString label, QWidget* parent, int iconRotation)
    : QAbstractButton(parent), m_rotation(iconRotation) {
    setText(std::move(label));
    setFont(AppFonts::textDarkTheme().bodyLarge.withSize(18).font());
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
}

void DrawerChoiceRow::setSelected(bool selected) {
    // Repaints only when the state actually changes.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void DrawerChoiceRow::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void DrawerChoiceRow::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

void DrawerChoiceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover adds a faint white shade over the whole row.
    if (m_hover)
        p.fillRect(rect(), QColor(255, 255, 255, 0x1F));
    int x = 10;
    // Rows built with rotation -1 skip the icon and start their text at x 10; icon rows shift the
    // text to x 45.
    if (m_rotation >= 0) {
        const QPixmap icon = Assets::silhouette(QStringLiteral("pip_position.png"), 25,
                                                QColor(255, 255, 255, 178), devicePixelRatioF());
        p.save();
        // Turns the icon about its own centre: move the origin to the centre, rotate, then draw
        // the 25x25 pixmap centred on that origin.
        p.translate(x + 12.5, height() / 2.0);
        p.rotate(m_rotation);
        p.drawPixmap(QRectF(-12.5, -12.5, 25, 25), icon, QRectF(icon.rect()));
        p.restore();
        x += 35;
    }
    p.setFont(font());
    p.setPen(m_selected ? kAmber : QColor(Qt::white));
    // The text box runs from x to 10 px short of the right edge, vertically centred.
    p.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

PlaybackDrawer::PlaybackDrawer(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 15, 10, 15);
    column->setSpacing(0);

    column->addWidget(heading(text(this, MessageKey::play_speed), this));
    // Three rows to match kSpeeds, labelled x0.5, x1.0 and x2.0.
    for (int i = 0; i < 3; ++i) {
        const double speed = kSpeeds[i];
        auto* row = new DrawerChoiceRow(QStringLiteral("x") + QString::number(speed, 'f', 1), this);
        connect(row, &QAbstractButton::clicked, this, [this, speed] { emit speedChosen(speed); });
        // m_speeds keeps kSpeeds' order, and setValues relies on that index match.
        m_speeds.append(row);
        column->addWidget(row);
    }

    column->addSpacing(20);
    column->addWidget(heading(text(this, MessageKey::pip_position), this));
    // The index order is the corner number emitted and later checked against 0 to 3 by the bar.
    const MessageKey labels[4] = {MessageKey::pip_bottom_right, MessageKey::pip_top_right,
                                  MessageKey::pip_top_left, MessageKey::pip_bottom_left};
    // The picture points to the top right; each corner turns it there.
    const int rotations[4] = {90, 0, 270, 180};
    for (int corner = 0; corner < 4; ++corner) {
        auto* row = new DrawerChoiceRow(text(this, labels[corner]), this, rotations[corner]);
        connect(row, &QAbstractButton::clicked, this,
                [this, corner] { emit cornerChosen(corner); });
        m_corners.append(row);
        column->addWidget(row);
    }

    column->addSpacing(20);
    // Starts empty; setValues writes the heading text with the current size.
    m_sizeHeading = heading(QString(), this);
    column->addWidget(m_sizeHeading);
    m_size = new QSlider(Qt::Horizontal, this);
    // Values run from 100 to 600 in steps of 50.
    m_size->setRange(100, 600);
    m_size->setSingleStep(50);
    m_size->setPageStep(50);
    m_size->setTickInterval(50);
    m_size->setTickPosition(QSlider::TicksBelow);
    connect(m_size, &QSlider::valueChanged, this, [this](int value) {
        // Ten steps of 50: a drag lands on a step.
        const int stepped = 100 + ((value - 100 + 25) / 50) * 50;
        // An off-step value snaps and returns; the nested valueChanged for the snapped value does
        // the emitting. Example: 337 gives 100 + ((237 + 25) / 50) * 50 = 100 + 5 * 50 = 350.
        if (stepped != value) {
            m_size->setValue(stepped);
            return;
        }
        // While setValues moves the slider, m_setting keeps this handler silent.
        if (!m_setting)
            emit sizeChanged(stepped);
    });
    column->addWidget(m_size);

    column->addSpacing(20);
    column->addWidget(heading(text(this, MessageKey::aspect_rate), this));
    // Index 0 and 1 are the aspect indexes the bar accepts and sizes by.
    const char* aspects[2] = {"16 : 9", "4 : 3"};
    for (int i = 0; i < 2; ++i) {
        auto* row = new DrawerChoiceRow(QString::fromLatin1(aspects[i]), this);
        connect(row, &QAbstractButton::clicked, this, [this, i] { emit aspectChosen(i); });
        m_aspects.append(row);
        column->addWidget(row);
    }
    column->addStretch(1);
}

void PlaybackDrawer::setValues(double rate, int corner, double pipSize, int aspectIndex) {
    for (int i = 0; i < m_speeds.size(); ++i)
        m_speeds[i]->setSelected(kSpeeds[i] == rate);
    for (int i = 0; i < m_corners.size(); ++i)
        m_corners[i]->setSelected(i == corner);
    for (int i = 0; i < m_aspects.size(); ++i)
        m_aspects[i]->setSelected(i == aspectIndex);
    // The size is truncated to a whole number for the heading, e.g. 350.0 appends " (350)".
    m_sizeHeading->setText(text(this, MessageKey::pip_size) + QStringLiteral(" (") +
                           QString::number(static_cast<qint64>(pipSize)) + QStringLiteral(")"));
    m_setting = true;
    // An off-step size still passes through the snapping handler; both the original and the
    // snapped valueChanged stay silent because m_setting is still raised.
    m_size->setValue(static_cast<int>(pipSize));
    m_size->setToolTip(QString::number(static_cast<qint64>(pipSize)));
    m_setting = false;
}

QString PlaybackDrawer::sizeHeading() const { return m_sizeHeading->text(); }

// Only the two left corners are rounded, with quadratic curves of radius 20; the right edge stays
// square.
void PlaybackDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    const qreal radius = 20;
    path.moveTo(r.topRight());
    path.lineTo(r.left() + radius, r.top());
    path.quadTo(r.topLeft(), QPointF(r.left(), r.top() + radius));
    path.lineTo(r.left(), r.bottom() - radius);
    path.quadTo(r.bottomLeft(), QPointF(r.left() + radius, r.bottom()));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    p.fillPath(path, QColor(0x16, 0x13, 0x20, 0xE6));
}

}  // namespace vexaro

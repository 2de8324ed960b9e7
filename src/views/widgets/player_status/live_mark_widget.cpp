/*
 * Paints a fixed-size red rounded badge holding the word in the dark theme's small title style.
 */
#include "views/widgets/player_status/live_mark_widget.h"

#include "shared/theme/texts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vexaro {

namespace {

const QString kLive = QStringLiteral("Live");
const QColor kRed(0xF4, 0x43, 0x36);  // Material red

}  // namespace

LiveMarkWidget::LiveMarkWidget(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LiveMarkWidget::sizeHint() const {
    const QFontMetrics fm(AppFonts::textDarkTheme().titleSmall.font());
    // Width is the text advance plus horizontal padding on both sides plus an unpainted right
    // margin; height is the font height plus vertical padding.
    return {fm.horizontalAdvance(kLive) + 2 * kPaddingX + kMarginRight,
            fm.height() + 2 * kPaddingY};
}

void LiveMarkWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TextStyle& style = AppFonts::textDarkTheme().titleSmall;
    // The right margin is left out of the box, so the badge keeps a gap from whatever follows it.
    const QRectF box(0, 0, width() - kMarginRight, height());
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(path, kRed);
    p.setFont(style.font());
    p.setPen(style.color());
    p.drawText(box.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), Qt::AlignCenter, kLive);
}

}  // namespace vexaro

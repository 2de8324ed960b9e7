/*
 * Lays out and paints a picture with a wrapped localised message under it, centred together as one
 * block. messageSize measures the text in the width available, and pictureRect shrinks the picture
 * into the height left after that text. messageRect then puts the text under the picture, or alone
 * at the centre. paintEvent draws from these same rects.
 */
#include "views/widgets/player_status/nosignal_widget.h"

#include "l10n/app_localizations.h"
#include "shared/theme/texts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace vexaro {

namespace {

constexpr int kMessageMaxWidth = 600;
constexpr int kSideMargin = 16;
constexpr int kMessageFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

NosignalWidget::NosignalWidget(QWidget* parent)
    : QWidget(parent), m_picture(QStringLiteral(":/assets/images/no_signal.png")) {}

QString NosignalWidget::message() const {
    const AppLocalizations* l = AppLocalizations::of(this);
    return l ? l->stream_unavailable() : QString();
}

QFont NosignalWidget::messageFont() const {
    // Smaller in a narrow place (the live page's preview pane).
    return AppFonts::textDarkTheme()
        .bodyLarge.withSize(width() < 2 * kPictureWidth ? 15 : 20)
        .font();
}

QSize NosignalWidget::messageSize() const {
    const QString text = message();
    if (text.isEmpty())
        return {};
    // Room is the width less both side margins, capped at 600 and never negative; example: a width
    // of 500 gives 468.
    const int room = std::max(0, std::min(kMessageMaxWidth, width() - 2 * kSideMargin));
    const QRect box =
        QFontMetrics(messageFont()).boundingRect(QRect(0, 0, room, 10000), kMessageFlags, text);
    return {room, box.height()};
}

QRect NosignalWidget::pictureRect() const {
    if (m_picture.isNull())
        return {};
    const QSize text = messageSize();
    const int textHeight = text.isEmpty() ? 0 : text.height() + kTextGap;
    // Scaled to 400 wide with a practically unbounded height, so the picture's own aspect decides
    // the height.
    QSize size = m_picture.size().scaled(kPictureWidth, kPictureWidth * 100, Qt::KeepAspectRatio);
    // The line stays whole: the picture shrinks into what is left above it.
    const int room = height() - textHeight - 2 * kTextGap;
    if (size.height() > room)
        size =
            room > 0 ? m_picture.size().scaled(kPictureWidth, room, Qt::KeepAspectRatio) : QSize();
    // Picture and text are centred vertically as one block.
    const int top = (height() - size.height() - textHeight) / 2;
    return QRect(QPoint((width() - size.width()) / 2, top), size);
}

QRect NosignalWidget::messageRect() const {
    const QSize text = messageSize();
    if (text.isEmpty())
        return {};
    const QRect picture = pictureRect();
    const int top =
        picture.isEmpty() ? (height() - text.height()) / 2 : picture.bottom() + 1 + kTextGap;
    return QRect(QPoint((width() - text.width()) / 2, top), text);
}

void NosignalWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect picture = pictureRect();
    if (!picture.isEmpty())
        p.drawPixmap(picture, m_picture);
    const QRect text = messageRect();
    if (text.isEmpty())
        return;
    p.setFont(messageFont());
    p.setPen(Qt::white);
    p.drawText(text, kMessageFlags, message());
}

void NosignalWidget::changeEvent(QEvent* event) {
    // Repainting fetches the message again in the new language.
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

}  // namespace vexaro

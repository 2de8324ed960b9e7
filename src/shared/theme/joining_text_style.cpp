/*
 * Wraps the platform style, named at construction, and swaps in the joining font only while
 * drawing item text whose letters join under a font with letter spacing or a weight below regular.
 */
#include "shared/theme/joining_text_style.h"

#include "shared/theme/text_style.h"

#include <QApplication>
#include <QPainter>

namespace vexaro {

JoiningTextStyle::JoiningTextStyle()
    : QProxyStyle(QApplication::style() ? QApplication::style()->name() : QString()) {}

void JoiningTextStyle::drawItemText(QPainter* painter, const QRect& rect, int flags,
                                    const QPalette& palette, bool enabled, const QString& text,
                                    QPalette::ColorRole textRole) const {
    const QFont font = painter->font();
    // The font checks run before joinsLetters, so a font that needs no change skips scanning the
    // text.
    if ((font.letterSpacing() == 0 && font.weight() >= QFont::Normal) || !joinsLetters(text)) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    painter->setFont(fontForText(font, text));
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    // Restores the caller's font so later drawing with the same painter is unaffected.
    painter->setFont(font);
}

void JoiningTextStyle::install() {
    if (!dynamic_cast<JoiningTextStyle*>(QApplication::style()))
        QApplication::setStyle(new JoiningTextStyle);
}

}  // namespace vexaro

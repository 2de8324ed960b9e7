#pragma once

#include <QProxyStyle>

namespace vexaro {

// The application's style: the platform's, except that the texts it draws for labels and buttons
// take the joining font (see joinsLetters) when their letters join, whatever font the widget has.
class JoiningTextStyle : public QProxyStyle {
public:
    JoiningTextStyle();

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole = QPalette::NoRole) const override;

    // Makes it the application's style, once; later calls leave the style in place.
    static void install();
};

}  // namespace vexaro

#include "shared/theme/text_style.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <utility>

namespace vexaro {

TextStyle::TextStyle(QString family, int weight, qreal size, qreal letterSpacing, QColor color)
    : m_family(std::move(family)), m_weight(weight), m_size(size), m_letterSpacing(letterSpacing),
      m_color(std::move(color)) {
    rebuildFont();
}

TextStyle TextStyle::withColor(const QColor& color) const {
    TextStyle copy = *this;
    copy.m_color = color;
    return copy;
}

TextStyle TextStyle::withSize(qreal size) const {
    TextStyle copy = *this;
    copy.m_size = size;
    copy.rebuildFont();
    return copy;
}

TextStyle TextStyle::withWeight(int weight) const {
    TextStyle copy = *this;
    copy.m_weight = weight;
    copy.rebuildFont();
    return copy;
}

TextStyle TextStyle::withLetterSpacing(qreal letterSpacing) const {
    TextStyle copy = *this;
    copy.m_letterSpacing = letterSpacing;
    copy.rebuildFont();
    return copy;
}

TextStyle TextStyle::withHeight(qreal height) const {
    TextStyle copy = *this;
    copy.m_height = height;
    return copy;
}

void TextStyle::rebuildFont() {
    QFont font(m_family);
    font.setWeight(QFont::Weight(m_weight));
    font.setStyle(QFont::StyleNormal);
    font.setUnderline(false);
    font.setPixelSize(std::max(1, int(std::lround(m_size))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    m_font = font;
}

void TextStyle::applyTo(QWidget& widget) const {
    widget.setFont(m_font);
    QPalette palette = widget.palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, m_color);
    widget.setPalette(palette);
    // Labels show portal, provider, list and guide text: never let Qt guess it is markup.
    if (auto* label = qobject_cast<QLabel*>(&widget))
        label->setTextFormat(Qt::PlainText);
}

}  // namespace vexaro

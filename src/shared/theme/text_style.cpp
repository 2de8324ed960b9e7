#include "shared/theme/text_style.h"

#include <cmath>
#include <utility>

namespace vexaro {

TextStyle::TextStyle(QString family, int weight, qreal size, qreal letterSpacing, QColor color)
    : m_family(std::move(family)), m_weight(weight), m_size(size), m_letterSpacing(letterSpacing),
      m_color(std::move(color)) {}

TextStyle TextStyle::withColor(const QColor& color) const {
    TextStyle copy = *this;
    copy.m_color = color;
    return copy;
}

TextStyle TextStyle::withSize(qreal size) const {
    TextStyle copy = *this;
    copy.m_size = size;
    return copy;
}

TextStyle TextStyle::withWeight(int weight) const {
    TextStyle copy = *this;
    copy.m_weight = weight;
    return copy;
}

TextStyle TextStyle::withLetterSpacing(qreal letterSpacing) const {
    TextStyle copy = *this;
    copy.m_letterSpacing = letterSpacing;
    return copy;
}

TextStyle TextStyle::withHeight(qreal height) const {
    TextStyle copy = *this;
    copy.m_height = height;
    return copy;
}

QFont TextStyle::font() const {
    QFont font(m_family);
    // The family is always ours; stop fontconfig from swapping in a look-alike.
    font.setStyleStrategy(QFont::PreferMatch);
    font.setWeight(QFont::Weight(m_weight));
    font.setStyle(QFont::StyleNormal);
    font.setUnderline(false);
    font.setPixelSize(std::max(1, int(std::lround(m_size))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    return font;
}

}  // namespace vexaro

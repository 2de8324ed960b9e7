#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QWidget;

namespace vexaro {

// An immutable text style: family, weight, size in logical pixels, letter spacing, colour and an
// optional line height (a multiple of the size). Styles are never underlined or italic. Derive a
// variant with the with...() copies; they keep every property they do not replace.
class TextStyle {
public:
    TextStyle() = default;
    TextStyle(QString family, int weight, qreal size, qreal letterSpacing, QColor color = Qt::white);

    const QString& family() const { return m_family; }
    int weight() const { return m_weight; }
    qreal size() const { return m_size; }
    qreal letterSpacing() const { return m_letterSpacing; }
    const QColor& color() const { return m_color; }
    std::optional<qreal> height() const { return m_height; }

    TextStyle withColor(const QColor& color) const;
    TextStyle withSize(qreal size) const;
    TextStyle withWeight(int weight) const;
    TextStyle withLetterSpacing(qreal letterSpacing) const;
    TextStyle withHeight(qreal height) const;

    // The font to draw with: the family at the weight, pixel size and absolute letter spacing.
    // Built with the style, so drawing never rebuilds it.
    const QFont& font() const { return m_font; }

    // Sets the widget's font and its text colours (window text, text, button text) to this style;
    // a label is also made plain text.
    void applyTo(QWidget& widget) const;

    bool operator==(const TextStyle&) const = default;

private:
    QString m_family;
    int m_weight = 400;
    qreal m_size = 14;
    qreal m_letterSpacing = 0;
    QColor m_color = Qt::white;
    std::optional<qreal> m_height;
    QFont m_font;

    void rebuildFont();
};

}  // namespace vexaro

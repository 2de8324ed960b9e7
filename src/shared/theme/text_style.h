#pragma once

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

class QLineEdit;
class QWidget;

namespace vexaro {

// Whether the text holds a letter of a script whose letters join (Arabic, Syriac, N'Ko, Mongolian
// and their kin). Letter spacing tears such words apart, so their text is drawn without it, and
// at no lighter a weight than regular: few fonts have light faces of these scripts, and the
// fallback for a light one breaks the joins as well.
bool joinsLetters(QStringView text);
bool scriptJoinsLetters(QLocale::Script script);

// `font` made fit for joining text (see above) when `text` joins its letters, else `font` itself.
QFont fontForText(const QFont& font, QStringView text);
// `font` made fit for joining text.
QFont joiningFont(QFont font);

// An immutable text style: family, weight, size in logical pixels, letter spacing, colour and an
// optional line height (a multiple of the size). Styles are never underlined or italic. Derive a
// variant with the with...() copies; they keep every property they do not replace.
class TextStyle {
public:
    TextStyle() = default;
    TextStyle(QString family, int weight, qreal size, qreal letterSpacing,
              QColor color = Qt::white);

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

    // The font to draw with: the family at the weight, pixel size and absolute letter spacing;
    // the joining font (see joinsLetters) while the interface language writes a joining script.
    // Built with the style, so drawing never rebuilds it.
    const QFont& font() const { return s_joiningInterface ? m_joiningFont : m_font; }
    // The font for drawing `text`: also the joining font when the text itself joins its letters
    // (an Arabic channel name under any language).
    const QFont& fontFor(QStringView text) const {
        return s_joiningInterface || joinsLetters(text) ? m_joiningFont : m_font;
    }

    // Set by the shell when the interface language changes, before the screens rebuild.
    static void setJoiningInterface(bool joining) { s_joiningInterface = joining; }
    static bool joiningInterface() { return s_joiningInterface; }

    // Sets the widget's font and its text colours (window text, text, button text) to this style;
    // a label is also made plain text.
    void applyTo(QWidget& widget) const;

    // Gives `edit` this style's font for its text (its placeholder while empty), and keeps it so
    // as the text, the placeholder or the interface language changes.
    void applyToEdit(QLineEdit& edit) const;

    bool operator==(const TextStyle&) const = default;

private:
    QString m_family;
    int m_weight = 400;
    qreal m_size = 14;
    qreal m_letterSpacing = 0;
    QColor m_color = Qt::white;
    std::optional<qreal> m_height;
    QFont m_font;
    QFont m_joiningFont;
    static inline bool s_joiningInterface = false;

    void rebuildFont();
};

}  // namespace vexaro

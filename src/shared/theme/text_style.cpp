#include "shared/theme/text_style.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <utility>

namespace vexaro {

namespace {

// The blocks of the joining scripts: Arabic with its supplements and presentation forms, Syriac,
// N'Ko, Mandaic, Mongolian, Phags-pa, Manichaean, Psalter Pahlavi, Hanifi Rohingya, Sogdian,
// Old Uyghur and Adlam.
bool joins(char32_t c) {
    return (c >= 0x0600 && c <= 0x074F) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x07C0 && c <= 0x07FF) || (c >= 0x0840 && c <= 0x08FF) ||
           (c >= 0x1800 && c <= 0x18AF) || (c >= 0xA840 && c <= 0xA87F) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10AC0 && c <= 0x10AFF) || (c >= 0x10B80 && c <= 0x10BAF) ||
           (c >= 0x10D00 && c <= 0x10D3F) || (c >= 0x10F30 && c <= 0x10FAF) ||
           (c >= 0x11660 && c <= 0x1167F) || (c >= 0x1E900 && c <= 0x1E95F);
}

}  // namespace

bool joinsLetters(QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x0600)
            continue;
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text[++i]);
        if (joins(code))
            return true;
    }
    return false;
}

bool scriptJoinsLetters(QLocale::Script script) {
    switch (script) {
    case QLocale::ArabicScript:
    case QLocale::SyriacScript:
    case QLocale::NkoScript:
    case QLocale::MandaeanScript:
    case QLocale::MongolianScript:
    case QLocale::PhagsPaScript:
    case QLocale::ManichaeanScript:
    case QLocale::PsalterPahlaviScript:
    case QLocale::AdlamScript: return true;
    default: return false;
    }
}

QFont joiningFont(QFont font) {
    if (font.letterSpacing() != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    if (font.weight() < QFont::Normal)
        font.setWeight(QFont::Normal);
    return font;
}

QFont fontForText(const QFont& font, QStringView text) {
    if ((font.letterSpacing() == 0 && font.weight() >= QFont::Normal) || !joinsLetters(text))
        return font;
    return joiningFont(font);
}

TextStyle::TextStyle(QString family, int weight, qreal size, qreal letterSpacing, QColor color)
    : m_family(std::move(family)),
      m_weight(weight),
      m_size(size),
      m_letterSpacing(letterSpacing),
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
    m_joiningFont = joiningFont(font);
}

namespace {

// Picks the edit's font just before each paint: the text, the placeholder and the language all
// change without a signal that covers them all, and a paint follows every one of them.
class EditFontFollower : public QObject {
public:
    EditFontFollower(QLineEdit& edit, TextStyle style) : QObject(&edit), m_style(std::move(style)) {
        edit.installEventFilter(this);
        refresh(edit);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            refresh(static_cast<QLineEdit&>(*watched));
        return false;
    }

private:
    TextStyle m_style;

    void refresh(QLineEdit& edit) const {
        const QFont& wanted =
            m_style.fontFor(edit.text().isEmpty() ? edit.placeholderText() : edit.text());
        if (edit.font() != wanted)
            edit.setFont(wanted);  // the line edit takes it up before it paints
    }
};

}  // namespace

void TextStyle::applyToEdit(QLineEdit& edit) const { new EditFontFollower(edit, *this); }

void TextStyle::applyTo(QWidget& widget) const {
    // A label is drawn through the window's style, which drops the spacing for joining text
    // whenever it is set; a text already there decides here for the other paths (selectable
    // labels draw through a text document).
    const auto* label = qobject_cast<const QLabel*>(&widget);
    widget.setFont(label ? fontFor(label->text()) : font());
    QPalette palette = widget.palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, m_color);
    widget.setPalette(palette);
    // Labels show portal, provider, list and guide text: never let Qt guess it is markup.
    if (auto* label = qobject_cast<QLabel*>(&widget))
        label->setTextFormat(Qt::PlainText);
}

}  // namespace vexaro

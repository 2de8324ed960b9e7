#pragma once

#include <QString>

namespace vexaro {

// A text that is sent as an HTTP header value. Assignment drops CR, LF and every other control
// character, so a value from the portal or the user cannot add header lines to a request.
class HeaderText {
public:
    HeaderText() = default;
    HeaderText(const QString& text) : m_text(clean(text)) {}  // NOLINT: assigned like a QString
    HeaderText(const char* text) : m_text(clean(QString::fromUtf8(text))) {}  // NOLINT

    HeaderText& operator=(const QString& text) {
        m_text = clean(text);
        return *this;
    }

    const QString& value() const { return m_text; }
    operator const QString&() const { return m_text; }  // NOLINT: read like a QString
    bool isEmpty() const { return m_text.isEmpty(); }

    friend bool operator==(const HeaderText& a, const HeaderText& b) {
        return a.m_text == b.m_text;
    }
    friend bool operator==(const HeaderText& a, const QString& b) { return a.m_text == b; }
    friend bool operator==(const HeaderText& a, const char* b) {
        return a.m_text == QString::fromUtf8(b);
    }

    static QString clean(const QString& text);

private:
    QString m_text;
};

}  // namespace vexaro

#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstring>

namespace vexaro {

namespace json_string_detail {

inline int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of the "\uXXXX" escape at p (p[0] the backslash), or -1; p has at least n bytes.
inline int escapedUnit(const char* p, size_t n) {
    if (n < 6 || p[0] != '\\' || p[1] != 'u')
        return -1;
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0)
            return -1;
        unit = unit << 4 | d;
    }
    return unit;
}

// Where the first "\u" escape of a lone surrogate (a high one not followed by an escaped low one,
// or a low one alone) starts in `text`, or `size`. Escapes pair up from the left, as they do in a
// well-formed text.
inline size_t findLoneSurrogate(const char* text, size_t size) {
    const char* const end = text + size;
    const char* p = text;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p)));
        if (!p)
            break;
        const int unit = escapedUnit(p, size_t(end - p));
        if (unit < 0xd800 || unit > 0xdfff) {
            p += 2;  // any other escape, "\\" included, is two bytes at least
            continue;
        }
        if (unit <= 0xdbff) {
            const int low = escapedUnit(p + 6, size_t(end - p) - 6);
            if (low >= 0xdc00 && low <= 0xdfff) {
                p += 12;
                continue;
            }
        }
        return size_t(p - text);
    }
    return size;
}

}  // namespace json_string_detail

// Rewrites in `text` each "\u" escape of a lone surrogate as "\ufffd", the same length, so that
// every reader reads it as U+FFFD: Qt's reader would keep the unit as it stands, which is no
// character, and simdjson refuses the string. Only hex digits change, never a quote or a
// bracket. Linear; true when something was rewritten.
inline bool mendLoneSurrogates(char* text, size_t size) {
    bool changed = false;
    for (size_t at = json_string_detail::findLoneSurrogate(text, size); at < size;) {
        std::memcpy(text + at + 2, "fffd", 4);
        changed = true;
        at += 6;
        at += json_string_detail::findLoneSurrogate(text + at, size - at);
    }
    return changed;
}

// The same on a byte array, which is copied only when something changes.
inline void mendLoneSurrogates(QByteArray& text) {
    const size_t size = size_t(text.size());
    const size_t at = json_string_detail::findLoneSurrogate(text.constData(), size);
    if (at < size)
        mendLoneSurrogates(text.data() + at, size - at);
}

// Whether the escapes of the JSON string that starts at `text` (past its opening quote) are
// JSON's own: \" \\ \/ \b \f \n \r \t, and "\u" with four hex digits. Stops at the closing quote,
// which the caller knows the text to have.
inline bool escapesAreJson(const char* text) {
    for (const char* p = text; *p != '"'; ++p) {
        if (*p != '\\')
            continue;
        ++p;
        switch (*p) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': break;
        case 'u':
            for (int i = 1; i <= 4; ++i)
                if (json_string_detail::hexDigit(p[i]) < 0)
                    return false;
            p += 4;
            break;
        default: return false;
        }
    }
    return true;
}

}  // namespace vexaro

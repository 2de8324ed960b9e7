/*
 * Cuts the elements out of JSON text that a document reader refused, without reading their values.
 * Both scanners walk the bytes once, keeping a stack of the open brackets and jumping over each
 * string with closingQuote, so commas, colons and brackets inside strings never count. salvageList
 * watches the top-level keys and splits the list under the wanted one at its commas;
 * salvageElements splits the root object or list itself. Both give views into the given text, and
 * give nothing when a bracket does not pair, a string is not closed, the root ends early or
 * anything but blanks follows it.
 */
#include "repositories/content/json_salvage.h"

#include <cstring>
#include <vector>

namespace vexaro {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isAllBlank(QByteArrayView text) {
    for (const char c : text)
        if (!isBlank(c))
            return false;
    return true;
}

// The place of the quote that closes the string opened at `i`: one after an even run of
// backslashes. Nothing when there is none.
std::optional<qsizetype> closingQuote(const char* p, qsizetype n, qsizetype i) {
    // In `"a\"b"` the quote after the backslash has a run of one and is passed over; in `"a\\"`
    // the run is two, so that quote closes the string. The run never reaches back past the opening
    // quote at `i`.
    qsizetype end = i + 1;
    for (;;) {
        const void* q = end < n ? std::memchr(p + end, '"', size_t(n - end)) : nullptr;
        if (!q)
            return std::nullopt;
        end = static_cast<const char*>(q) - p;
        qsizetype slashes = 0;
        while (end - slashes > i + 1 && p[end - slashes - 1] == '\\')
            ++slashes;
        if (slashes % 2 == 0)
            return end;
        ++end;
    }
}

}  // namespace

std::optional<SalvagedList> salvageList(QByteArrayView json, std::string_view key) {
    const char* p = json.data();
    const qsizetype n = json.size();
    qsizetype i = 0;
    while (i < n && isBlank(p[i]))
        ++i;
    // The root must be an object: a list, a bare value or an all-blank text gives nothing.
    if (i == n || p[i] != '{')
        return std::nullopt;

    SalvagedList out;
    std::vector<char> open;       // the brackets around the place reached
    bool keyNext = false;         // the next text at the top level is a key
    bool valueNext = false;       // the next token at the top level starts a key's value
    bool lastKeyMatches = false;  // the key of that value is `key`
    bool inList = false;          // inside the list under `key`
    qsizetype elementStart = 0;
    // An element runs from after the list's opening bracket or a comma to the next comma or the
    // closing bracket, with its blanks kept. An element of blanks alone, as in `[]` or after a
    // trailing comma, is dropped, so `[ {"x":1}, 2 ]` gives `{"x":1}` and ` 2 `.
    auto addElement = [&](qsizetype end) {
        const QByteArrayView element(p + elementStart, end - elementStart);
        if (!isAllBlank(element))
            out.elements.append(element);
    };
    for (; i < n; ++i) {
        const char c = p[i];
        if (isBlank(c))
            continue;
        if (open.size() == 1 && valueNext && c != '[') {
            // The key's value is no list: a later one may still be.
            if (lastKeyMatches) {
                out.found = false;
                out.elements.clear();
            }
            valueNext = false;
        }
        if (c == '"') {
            const std::optional<qsizetype> closing = closingQuote(p, n, i);
            if (!closing)
                return std::nullopt;
            const qsizetype end = *closing;
            if (open.size() == 1 && keyNext) {
                // Keys are compared as written, so an escaped key never equals its unescaped
                // spelling.
                lastKeyMatches = std::string_view(p + i + 1, size_t(end - i - 1)) == key;
                keyNext = false;
            }
            i = end;
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            // Only a '[' reaches here with valueNext still set, because any other first token of a
            // value cleared it above. A repeated key holding a list replaces the elements taken
            // under an earlier one.
            if (open.size() == 1 && valueNext) {
                valueNext = false;
                if (lastKeyMatches) {
                    inList = true;
                    out.found = true;
                    out.elements.clear();
                    elementStart = i + 1;
                }
            }
            open.push_back(c);
            if (open.size() == 1)
                keyNext = true;
            break;
        case '}':
        case ']':
            if (open.empty() || open.back() != (c == '}' ? '{' : '['))
                return std::nullopt;
            // Depth two is the list itself; a bracket closing deeper belongs to an element and
            // stays inside it.
            if (inList && open.size() == 2) {
                addElement(i);
                inList = false;
            }
            open.pop_back();
            if (open.empty())
                return isAllBlank(QByteArrayView(p + i + 1, n - i - 1)) ? std::optional(out)
                                                                        : std::nullopt;
            break;
        case ',':
            if (open.size() == 1) {
                keyNext = true;
            } else if (inList && open.size() == 2) {
                addElement(i);
                elementStart = i + 1;
            }
            break;
        case ':':
            if (open.size() == 1)
                valueNext = true;
            break;
        default: break;
        }
    }
    // The text ended with the root still open.
    return std::nullopt;
}

std::optional<SalvagedElements> salvageElements(QByteArrayView json) {
    const char* p = json.data();
    const qsizetype n = json.size();
    qsizetype i = 0;
    while (i < n && isBlank(p[i]))
        ++i;
    if (i == n || (p[i] != '{' && p[i] != '['))
        return std::nullopt;

    SalvagedElements out;
    out.isObject = p[i] == '{';
    std::vector<char> open;     // the brackets around the place reached
    qsizetype start = i + 1;    // where the element reached starts
    qsizetype valueStart = -1;  // after the colon of the member reached
    QByteArrayView key;
    auto addElement = [&](qsizetype end) {
        if (out.isObject) {
            const QByteArrayView value = valueStart < 0
                                             ? QByteArrayView()
                                             : QByteArrayView(p + valueStart, end - valueStart);
            // A member is kept when it has a key or any text that is not blank, so `{"b"}` gives
            // key `"b"` with an empty value, and `{}` gives no element.
            if (!key.isEmpty() || !isAllBlank(QByteArrayView(p + start, end - start)))
                out.elements.append({key, value});
        } else if (const QByteArrayView value(p + start, end - start); !isAllBlank(value)) {
            out.elements.append({{}, value});
        }
        start = end + 1;
        valueStart = -1;
        key = {};
    };
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '"') {
            const std::optional<qsizetype> end = closingQuote(p, n, i);
            if (!end)
                return std::nullopt;
            // Only the first string of a member before its colon is its key, quotes included;
            // strings after the colon are part of the value.
            if (out.isObject && open.size() == 1 && valueStart < 0 && key.isEmpty())
                key = QByteArrayView(p + i, *end + 1 - i);
            i = *end;
            continue;
        }
        switch (c) {
        case '{':
        case '[': open.push_back(c); break;
        case '}':
        case ']':
            if (open.empty() || open.back() != (c == '}' ? '{' : '['))
                return std::nullopt;
            open.pop_back();
            if (open.empty()) {
                addElement(i);
                return isAllBlank(QByteArrayView(p + i + 1, n - i - 1)) ? std::optional(out)
                                                                        : std::nullopt;
            }
            break;
        case ',':
            if (open.size() == 1)
                addElement(i);
            break;
        case ':':
            // The value runs from after the member's first top-level colon to its comma or the
            // closing bracket, with blanks kept: `{"a": 1}` gives the value ` 1`.
            if (out.isObject && open.size() == 1 && valueStart < 0)
                valueStart = i + 1;
            break;
        default: break;
        }
    }
    return std::nullopt;
}

}  // namespace vexaro

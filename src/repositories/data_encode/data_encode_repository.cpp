#include "repositories/data_encode/data_encode_repository.h"

#include "shared/config/env_config.h"
#include "shared/utils/json_number.h"
#include "shared/utils/json_string.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <simdjson.h>

namespace vexaro {

namespace {

constexpr int kAlphabetSize = 62;
constexpr int kMinHead = 2;
constexpr int kMaxHead = 43;

bool isPermutationOfLettersAndDigits(const QString& alphabet) {
    if (alphabet.size() != kAlphabetSize)
        return false;
    QString seen;
    for (const QChar c : alphabet) {
        const bool allowed =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!allowed || seen.contains(c))
            return false;
        seen.append(c);
    }
    return true;
}

// Standard Base64 with padding, refusing anything a strict decoder would: other characters,
// missing or misplaced padding, non-zero trailing bits.
std::optional<QByteArray> strictBase64(const QString& text) {
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    if (QString::fromLatin1(ascii) != text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    if (decoded.decoded.toBase64() != ascii)
        return std::nullopt;
    return decoded.decoded;
}

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The same strict Base64 over the two parts `first` + `second` taken as one text, decoded
// straight into `out` after what it holds, so that neither the joined text nor a re-encoding
// is ever made. False for anything strictBase64 refuses.
bool strictBase64Into(std::string_view first, std::string_view second, QByteArray& out) {
    const size_t n = first.size() + second.size();
    if (n == 0 || n % 4 != 0)
        return false;
    auto at = [&](size_t i) { return i < first.size() ? first[i] : second[i - first.size()]; };
    out.reserve(out.size() + qsizetype(n / 4 * 3) + 2);
    for (size_t i = 0; i < n; i += 4) {
        const bool last = i + 4 == n;
        const int a = base64Digit(at(i));
        const int b = base64Digit(at(i + 1));
        if (a < 0 || b < 0)
            return false;
        const char c2 = at(i + 2);
        const char c3 = at(i + 3);
        if (last && c2 == '=') {
            // One byte: "xx==", the unused bits zero.
            if (c3 != '=' || (b & 0x0f) != 0)
                return false;
            out.append(char((a << 2) | (b >> 4)));
            break;
        }
        const int c = base64Digit(c2);
        if (c < 0)
            return false;
        if (last && c3 == '=') {
            // Two bytes: "xxx=".
            if ((c & 0x03) != 0)
                return false;
            out.append(char((a << 2) | (b >> 4)));
            out.append(char(((b & 0x0f) << 4) | (c >> 2)));
            break;
        }
        const int d = base64Digit(c3);
        if (d < 0)
            return false;
        out.append(char((a << 2) | (b >> 4)));
        out.append(char(((b & 0x0f) << 4) | (c >> 2)));
        out.append(char(((c & 0x03) << 6) | d));
    }
    return true;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

namespace sj = simdjson::ondemand;

std::string_view trimmedToken(sj::value& v) {
    std::string_view raw = v.raw_json_token();
    while (!raw.empty() &&
           (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r'))
        raw.remove_suffix(1);
    return raw;
}

// Whether the escapes of the string that starts at `text` (past its opening quote) are as a
// document reader takes them: each "\u" with its four hex digits, any other escaped character
// ASCII (it takes the byte after the backslash as a character of its own, so the rest of a
// multi-byte character is no UTF-8 to it). Stops at the closing quote, which the whole text was
// checked to have.
bool escapesReadable(const char* text) {
    auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (const char* p = text; *p != '"'; ++p) {
        if (*p != '\\')
            continue;
        ++p;
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
        if (*p == 'u') {
            for (int i = 1; i <= 4; ++i)
                if (!hex(p[i]))
                    return false;
            p += 4;
        }
    }
    return true;
}

// Containers may nest this deep, the answer's own object counting as the first level, as in
// Qt's document reader; a deeper answer is refused before the recursion below can use up the
// stack of the thread that reads it.
constexpr int kMaxDepth = 1024;

// Reads a whole value, `depth` being the level it would open, so that a malformed one anywhere
// in the answer fails it, as a document reader would.
bool consume(sj::value v, int depth, bool strict = false) {
    sj::json_type type;
    if (v.type().get(type))
        return false;
    switch (type) {
    case sj::json_type::object: {
        if (depth > kMaxDepth)
            return false;
        sj::object object;
        if (v.get_object().get(object))
            return false;
        for (auto field : object) {
            std::string_view key;
            sj::value value;
            if (field.unescaped_key().get(key) || field.value().get(value) ||
                !consume(value, depth + 1, strict))
                return false;
        }
        return true;
    }
    case sj::json_type::array: {
        if (depth > kMaxDepth)
            return false;
        sj::array array;
        if (v.get_array().get(array))
            return false;
        for (auto element : array) {
            sj::value value;
            if (element.get(value) || !consume(value, depth + 1, strict))
                return false;
        }
        return true;
    }
    case sj::json_type::string: {
        // Quotes, UTF-8 and control characters were checked with the whole text; an unknown
        // escape is let through unless `strict`, as Qt's document reader lets it through. The string is taken
        // all the same: a value left untaken is skipped without a look at what follows it, so
        // `"a":"b":"c"` would pass for one field.
        sj::raw_json_string raw;
        return !v.get_raw_json_string().get(raw) &&
               (strict ? escapesAreJson(raw.raw()) : escapesReadable(raw.raw()));
    }
    case sj::json_type::number: {
        if (!isJsonNumber(trimmedToken(v)))
            return false;
        // Taken for the same reason; its value does not matter (a real out of a double's range
        // is still a number), and the parser moves past it either way.
        double number = 0;
        [[maybe_unused]] const auto taken = v.get_double().get(number);
        return true;
    }
    case sj::json_type::boolean: {
        bool b = false;
        return !v.get_bool().get(b);
    }
    case sj::json_type::null: {
        bool null = false;
        return !v.is_null().get(null) && null;
    }
    default: return false;
    }
}

// The one JSON value of `wrapped`, "[" + value + "]" with room for simdjson's padding, read by
// JSON's own rules: Qt's reader alone would take text that is no JSON ("\\x41" as "x41", raw
// control characters, numbers such as "-.5"). A lone surrogate escape reads as U+FFFD. `parser`
// is reused, so the caller's buffers are not made twice.
std::optional<QJsonValue> strictValue(QByteArray& wrapped, sj::parser& parser) {
    mendLoneSurrogates(wrapped);
    const qsizetype size = wrapped.size();
    wrapped.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING));
    sj::document doc;
    sj::array array;
    if (parser.iterate(wrapped.constData(), size_t(size), size_t(wrapped.capacity())).get(doc) ||
        doc.get_array().get(array))
        return std::nullopt;
    size_t count = 0;
    for (auto element : array) {
        sj::value value;
        if (element.get(value) || !consume(value, 2, true))
            return std::nullopt;
        ++count;
    }
    const char* rest = nullptr;
    if (count != 1 || !doc.current_location().get(rest))
        return std::nullopt;
    // Its buffers (several times the text) are let go before the document is made.
    parser = sj::parser();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    wrapped = QByteArray();
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

// customDecode of a payload of ASCII characters, read as bytes.
std::optional<QJsonValue> decodeAscii(std::string_view payload, const QString& letters,
                                      sj::parser& parser) {
    if (payload.size() < 2)
        return std::nullopt;
    const size_t length = payload.size();
    const qsizetype head = letters.indexOf(QLatin1Char(payload[length - 2]));
    const qsizetype filler = letters.indexOf(QLatin1Char(payload[length - 1]));
    if (head < 0 || filler < 0)
        return std::nullopt;
    const size_t bodyLength = length - 2;
    if (size_t(head + filler) > bodyLength)
        return std::nullopt;
    const std::string_view headText = payload.substr(0, size_t(head));
    const std::string_view tailText =
        payload.substr(size_t(head + filler), bodyLength - size_t(head + filler));
    if (headText.empty() || tailText.empty())
        return QJsonValue(QJsonValue::Null);
    // Decoded between brackets at once: any JSON value is read as the one element of an array.
    QByteArray wrapped("[");
    if (!strictBase64Into(headText, tailText, wrapped))
        return std::nullopt;
    wrapped.append(']');
    return strictValue(wrapped, parser);
}

}  // namespace

std::optional<QJsonValue> DataEncodeRepository::decodeAnswer(QByteArray body,
                                                             const QString& alphabet) {
    if (!isPermutationOfLettersAndDigits(alphabet))
        return std::nullopt;
    // The padding simdjson reads past the end, in the body's own buffer.
    const qsizetype size = body.size();
    body.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING));
    sj::parser parser;
    sj::document doc;
    if (parser.iterate(body.constData(), size_t(size), size_t(body.capacity())).get(doc))
        return std::nullopt;
    sj::object object;
    if (doc.get_object().get(object))
        return std::nullopt;
    // The payload, as a view of the body where it holds no escape; the last "data" counts.
    std::string_view payload;
    enum class Data { absent, null, text, other } data = Data::absent;
    for (auto field : object) {
        std::string_view key;
        sj::value value;
        if (field.unescaped_key().get(key) || field.value().get(value))
            return std::nullopt;
        if (key != "data") {
            if (!consume(value, 2))
                return std::nullopt;
            continue;
        }
        sj::json_type type;
        if (value.type().get(type))
            return std::nullopt;
        if (type == sj::json_type::string) {
            const std::string_view token = trimmedToken(value);
            const std::string_view inner =
                token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
            if (token.size() >= 2 && token.back() == '"' &&
                inner.find('\\') == std::string_view::npos) {
                // Without escapes the text is the string: its UTF-8 and its characters have been
                // checked with the whole body, so no copy is made. Taken, so that the parser
                // looks at what follows it (see consume).
                payload = inner;
                sj::raw_json_string raw;
                if (value.get_raw_json_string().get(raw))
                    return std::nullopt;
            } else {
                // Unescaped into the parser's buffer, which lives as long as `parser`.
                if (value.get_string().get(payload))
                    return std::nullopt;
            }
            data = Data::text;
        } else {
            if (!consume(value, 2))
                return std::nullopt;
            data = type == sj::json_type::null ? Data::null : Data::other;
        }
    }
    // Nothing may follow the object: its end must be the end of the text.
    const char* rest = nullptr;
    if (!doc.current_location().get(rest))
        return std::nullopt;
    switch (data) {
    case Data::absent:
    case Data::null: return QJsonValue(QJsonValue::Null);
    case Data::other: return std::nullopt;
    case Data::text: break;
    }
    if (!isAscii(payload))
        return DataEncodeRepository(alphabet, {})
            .customDecode(QString::fromUtf8(payload.data(), qsizetype(payload.size())));
    // The body's parser is done with: the payload it may hold is copied out before it is reused.
    return decodeAscii(payload, alphabet, parser);
}

DataEncodeRepository::DataEncodeRepository()
    : m_random(
          [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); }) {}

DataEncodeRepository::DataEncodeRepository(QString alphabet, RandomSource random)
    : m_fixedAlphabet(std::move(alphabet)), m_random(std::move(random)) {}

std::optional<QString> DataEncodeRepository::alphabet() const {
    QString value = m_fixedAlphabet
                        ? *m_fixedAlphabet
                        : EnvConfig::instance().value(QStringLiteral("DATA_ENCODE_ALPHABET"));
    if (!isPermutationOfLettersAndDigits(value))
        return std::nullopt;
    return value;
}

bool DataEncodeRepository::hasValidAlphabet() const { return alphabet().has_value(); }

namespace {
QString fillerOf(const QString& alphabet, int count,
                 const DataEncodeRepository::RandomSource& random) {
    QString out;
    if (count <= 0)
        return out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(alphabet.at(random(kAlphabetSize)));
    return out;
}
}  // namespace

QString DataEncodeRepository::randomString(int count) const {
    const auto chars = alphabet();
    return chars ? fillerOf(*chars, count, m_random) : QString();
}

std::optional<QString> DataEncodeRepository::customEncode(const QString& json) const {
    const auto chars = alphabet();
    if (!chars)
        return std::nullopt;
    const QString& letters = *chars;
    const QString base64 = QString::fromLatin1(json.toUtf8().toBase64());
    const int head = kMinHead + m_random(kMaxHead - kMinHead + 1);
    const int filler = m_random(kAlphabetSize);
    if (base64.size() < head)
        return std::nullopt;
    return QString(letters.at(head)) + letters.at(filler) + base64.left(head) +
           fillerOf(letters, filler, m_random) + base64.mid(head);
}

std::optional<QJsonValue> DataEncodeRepository::customDecode(const QString& payload) const {
    const auto chars = alphabet();
    if (!chars || payload.size() < 2)
        return std::nullopt;
    // Every well-formed payload is ASCII: read as bytes, without UTF-16 copies of its parts.
    // Another character can stand only in the filler, which the UTF-16 reading below skips.
    bool ascii = true;
    for (const QChar c : payload) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        const QByteArray bytes = payload.toLatin1();
        sj::parser parser;
        return decodeAscii(std::string_view(bytes.constData(), size_t(bytes.size())), *chars,
                           parser);
    }
    const QString& letters = *chars;
    const qsizetype length = payload.size();
    const qsizetype head = letters.indexOf(payload.at(length - 2));
    const qsizetype filler = letters.indexOf(payload.at(length - 1));
    if (head < 0 || filler < 0)
        return std::nullopt;
    const qsizetype bodyLength = length - 2;
    if (head + filler > bodyLength)
        return std::nullopt;
    const QString headText = payload.left(head);
    const QString tailText = payload.mid(head + filler, bodyLength - head - filler);
    if (headText.isEmpty() || tailText.isEmpty())
        return QJsonValue(QJsonValue::Null);
    const auto bytes = strictBase64(headText + tailText);
    if (!bytes)
        return std::nullopt;
    QByteArray wrapped = "[" + *bytes + "]";
    sj::parser parser;
    return strictValue(wrapped, parser);
}

}  // namespace vexaro

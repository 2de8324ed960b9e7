#include "repositories/data_encode/data_encode_repository.h"

#include "shared/config/env_config.h"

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
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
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

// Any JSON value, not only the map or list a document may hold.
std::optional<QJsonValue> parseJsonValue(const QByteArray& utf8) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + utf8 + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

}  // namespace

DataEncodeRepository::DataEncodeRepository()
    : m_random([](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); }) {}

DataEncodeRepository::DataEncodeRepository(QString alphabet, RandomSource random)
    : m_fixedAlphabet(std::move(alphabet)), m_random(std::move(random)) {}

std::optional<QString> DataEncodeRepository::alphabet() const {
    QString value = m_fixedAlphabet ? *m_fixedAlphabet
                                    : EnvConfig::instance().value(QStringLiteral("DATA_ENCODE_ALPHABET"));
    if (!isPermutationOfLettersAndDigits(value))
        return std::nullopt;
    return value;
}

bool DataEncodeRepository::hasValidAlphabet() const { return alphabet().has_value(); }

namespace {
QString fillerOf(const QString& alphabet, int count, const DataEncodeRepository::RandomSource& random) {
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
    return QString(letters.at(head)) + letters.at(filler) + base64.left(head) + fillerOf(letters, filler, m_random) +
           base64.mid(head);
}

std::optional<QJsonValue> DataEncodeRepository::customDecode(const QString& payload) const {
    const auto chars = alphabet();
    if (!chars || payload.size() < 2)
        return std::nullopt;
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
    if (!bytes || !simdjson::validate_utf8(bytes->constData(), static_cast<size_t>(bytes->size())))
        return std::nullopt;
    return parseJsonValue(*bytes);
}

}  // namespace vexaro

#pragma once

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

namespace vexaro {

// The light scramble the playlist portal wraps its JSON in. Requests carry their two marker
// characters in front, answers at the end, so `customDecode` does not undo `customEncode`:
// each matches the portal's opposite side.
class DataEncodeRepository {
public:
    // A uniform integer in [0, bound). Tests pass a fixed sequence.
    using RandomSource = std::function<int(int bound)>;

    // The alphabet is the build setting DATA_ENCODE_ALPHABET, read when the codec is used (the
    // registry may create this before the configuration is loaded); the random source is the
    // system generator.
    DataEncodeRepository();
    DataEncodeRepository(QString alphabet, RandomSource random);

    // The request payload for the JSON text. Nothing when the alphabet setting is not a
    // permutation of the 62 letters and digits.
    [[nodiscard]] std::optional<QString> customEncode(const QString& json) const;

    // The JSON value of an answer's `data` field; a null value when either Base64 part is
    // empty. Nothing (failure) for any malformed answer: short text, unknown markers, cuts past
    // the end, Base64 that is not strict standard Base64, bytes that are not UTF-8, text that is
    // not JSON by its own grammar (an unknown escape, a raw control character, a number such as
    // "-.5"). A lone surrogate escape reads as U+FFFD.
    [[nodiscard]] std::optional<QJsonValue> customDecode(const QString& payload) const;

    // customDecode of the `data` field of a whole answer body, a JSON object: a null value when
    // the field is null or absent, nothing when the body is no JSON object or the field no text.
    // Reads the bytes as they stand, so its extra memory is a small multiple of the payload
    // (no UTF-16 copies), and touches nothing shared: it may run on a worker given `alphabet`.
    [[nodiscard]] static std::optional<QJsonValue> decodeAnswer(QByteArray body,
                                                                const QString& alphabet);

    // The alphabet decodeAnswer is to be given; nothing when the setting is not usable.
    std::optional<QString> alphabet() const;

    // `count` characters drawn uniformly from the alphabet.
    QString randomString(int count) const;

    bool hasValidAlphabet() const;

private:
    std::optional<QString> m_fixedAlphabet;
    RandomSource m_random;
};

}  // namespace vexaro

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vexaro::services {

// The portal's side of the payload scramble. Requests arrive with their two marker characters
// in front (head length, filler length), answers leave with them at the end. The alphabet is a
// build setting shared with the client.
class PortalCodec {
public:
    explicit PortalCodec(QString alphabet);

    // True when the alphabet holds 62 distinct letters and digits.
    bool isValid() const;

    // Decodes a request payload to its JSON text; nothing when it is malformed.
    std::optional<QByteArray> decodeRequest(const QString& payload) const;
    // Wraps an answer's JSON text with `head` leading Base64 characters and `filler` random
    // characters (both 0..61); the defaults draw them at random.
    QString encodeAnswer(const QByteArray& json, int head = -1, int filler = -1) const;

    // The client's two directions, so tests can speak to the portal without the app's codec.
    QString encodeRequest(const QByteArray& json, int head = -1, int filler = -1) const;
    std::optional<QByteArray> decodeAnswer(const QString& payload) const;

private:
    int position(QChar c) const;
    QString filler(int count) const;

    QString m_alphabet;
};

}  // namespace vexaro::services

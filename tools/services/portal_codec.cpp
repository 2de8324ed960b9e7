/*
 * Carries the portal's payload format. JSON becomes Base64, and a run of random alphabet
 * characters is spliced in after a head of Base64 characters. Two marker characters, whose
 * positions in the alphabet give the head and filler lengths, go in front for requests and at the
 * end for answers. Decoding reads the markers, cuts out the filler and strictly decodes what is
 * left.
 */
#include "portal_codec.h"

#include <QRandomGenerator>
#include <QSet>

namespace vexaro::services {

namespace {

// Any non-Base64 character makes the result empty, rather than being skipped, so a badly cut
// filler is noticed.
std::optional<QByteArray> fromBase64(const QString& text) {
    auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

}  // namespace

PortalCodec::PortalCodec(QString alphabet) : m_alphabet(std::move(alphabet)) {}

// Exactly 62 ASCII letters and digits, each appearing once, so every length 0..61 has exactly one
// marker character and positions read back unambiguously.
bool PortalCodec::isValid() const {
    if (m_alphabet.size() != 62)
        return false;
    QSet<QChar> seen;
    for (QChar c : m_alphabet) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum || seen.contains(c))
            return false;
        seen.insert(c);
    }
    return true;
}

// Gives -1 for a character outside the alphabet, which every caller treats as malformed.
int PortalCodec::position(QChar c) const { return int(m_alphabet.indexOf(c)); }

QString PortalCodec::filler(int count) const {
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out += m_alphabet.at(QRandomGenerator::global()->bounded(int(m_alphabet.size())));
    return out;
}

// Example: markers at positions 2 and 3 with body "abcdefgh" keep "ab" plus "fgh", dropping the
// filler "cde".
std::optional<QByteArray> PortalCodec::decodeRequest(const QString& payload) const {
    if (payload.size() < 2 || !isValid())
        return std::nullopt;
    const int n = position(payload.at(0));
    const int m = position(payload.at(1));
    const QString body = payload.mid(2);
    if (n < 0 || m < 0 || n + m > body.size())
        return std::nullopt;
    const QString text = body.left(n) + body.mid(n + m);
    if (text.isEmpty())
        return std::nullopt;
    return fromBase64(text);
}

// With an 8-character Base64 text and head 20, a is clamped to 7, leaving a one-character tail. A
// random head is drawn from 1..maxHead.
QString PortalCodec::encodeAnswer(const QByteArray& json, int head, int fill) const {
    const QString t = QString::fromLatin1(json.toBase64());
    // The client reads an empty head or tail as no answer, so both keep at least one character.
    const int maxHead = int(std::min<qsizetype>(61, t.size() - 1));
    const int a = head >= 0 ? std::min(head, maxHead)
                            : 1 + QRandomGenerator::global()->bounded(std::max(1, maxHead));
    const int b = fill >= 0 ? std::min(fill, 61) : QRandomGenerator::global()->bounded(62);
    return t.left(a) + filler(b) + t.mid(a) + m_alphabet.at(a) + m_alphabet.at(b);
}

QString PortalCodec::encodeRequest(const QByteArray& json, int head, int fill) const {
    const QString t = QString::fromLatin1(json.toBase64());
    // A random request head is drawn from 2..43 and a random filler from 0..61.
    const int n = head >= 0 ? head : 2 + QRandomGenerator::global()->bounded(42);
    const int m = fill >= 0 ? fill : QRandomGenerator::global()->bounded(62);
    return QString(m_alphabet.at(n)) + m_alphabet.at(m) + t.left(n) + filler(m) + t.mid(n);
}

// Mirrors decodeRequest with the markers read from the end, and also rejects an empty head or tail
// as the client does.
std::optional<QByteArray> PortalCodec::decodeAnswer(const QString& payload) const {
    if (payload.size() < 2)
        return std::nullopt;
    const int a = position(payload.at(payload.size() - 2));
    const int b = position(payload.at(payload.size() - 1));
    const QString body = payload.left(payload.size() - 2);
    if (a < 0 || b < 0 || a + b > body.size())
        return std::nullopt;
    const QString headPart = body.left(a);
    const QString tail = body.mid(a + b);
    if (headPart.isEmpty() || tail.isEmpty())
        return std::nullopt;
    return fromBase64(headPart + tail);
}

}  // namespace vexaro::services

/*
 * Tests the codec for the portal's payloads against references written from the protocol: a
 * request is the Base64 of UTF-8 JSON with a run of alphabet characters inserted after a head of n
 * characters, behind two markers for n and the run's length, while an answer carries its two
 * markers at the end instead. FixedRandom or a lambda supplies the random draws so exact payloads
 * can be predicted, and referenceAnswer reads a whole body with QJsonDocument so decodeAnswer can
 * be compared with it. The tests pin strict Base64, UTF-8 and JSON reading, and refusal of bad
 * alphabets and deep nesting.
 */
#include "repositories/data_encode/data_encode_repository.h"
#include "shared/config/env_config.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <deque>

// gtest looks for PrintTo when it prints a value, so failing comparisons of QString show the text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace vexaro {
namespace {

const QString kAlphabet =
    QStringLiteral("5Mzu8SaTD6kPtdyn0lxKYmXBZN79bUQR2CjEAL4gVpcs1fqJeoWi3IvOHGrFhw");

// Hands out the given numbers in order, and checks each against the bound it is drawn for.
class FixedRandom {
public:
    explicit FixedRandom(std::deque<int> values) : m_values(std::move(values)) {}
    // Each draw takes the next number; running out records a failure and yields 0 so the encoder
    // can still finish, and a number not below the bound it was drawn for also fails the test.
    DataEncodeRepository::RandomSource source() {
        return [this](int bound) {
            EXPECT_FALSE(m_values.empty());
            const int v = m_values.empty() ? 0 : m_values.front();
            if (!m_values.empty())
                m_values.pop_front();
            EXPECT_LT(v, bound);
            return v;
        };
    }

private:
    std::deque<int> m_values;
};

// Marker character for alphabet index i, so ch(k) carries the count k.
QString ch(int i) { return QString(kAlphabet.at(i)); }

QString base64Of(const QString& json) { return QString::fromLatin1(json.toUtf8().toBase64()); }

// The portal's side of a request, written from the protocol rather than from our encoder.
QString referenceDecodeRequest(const QString& payload) {
    // The first two characters give n and m as alphabet indexes; the m filler characters starting
    // at position n of the body are cut out before Base64 decoding, so with n = 43 and m = 3 the
    // body's characters 43 to 45 go.
    const int n = kAlphabet.indexOf(payload.at(0));
    const int m = kAlphabet.indexOf(payload.at(1));
    const QString body = payload.mid(2);
    return QString::fromUtf8(QByteArray::fromBase64((body.left(n) + body.mid(n + m)).toLatin1()));
}

// The portal's side of an answer.
QString answerPayload(const QString& base64, int a, const QString& filler) {
    // Head of a characters, the filler, the rest, then the markers for a and the filler length;
    // for a = 5 and filler abc the decoder reads the last two characters and drops characters 5 to
    // 7.
    return base64.left(a) + filler + base64.mid(a) + ch(a) + ch(filler.size());
}

const QString kJson =
    QStringLiteral(R"({"device_id":"QUE6QkI6Q0M=","app_type":"Windows","version":"1.0.0"})");

TEST(DataEncodeTest, ExactRequestPayloads) {
    const QString b64 = base64Of(kJson);
    {
        SCOPED_TRACE("n = 2, m = 0: the markers and the Base64 text unchanged");
        FixedRandom random({0, 0});
        DataEncodeRepository codec(kAlphabet, random.source());
        // The first draw is offset by two, so 0 gives n = 2, and a second draw of 0 gives m = 0,
        // leaving the Base64 text whole.
        EXPECT_EQ(codec.customEncode(kJson).value(), ch(2) + ch(0) + b64);
    }
    {
        SCOPED_TRACE("n = 43, m = 3 with fillers 0, 61, 10");
        // Draws 41 and 3 give n = 43 and m = 3; the next three draws pick each filler's alphabet
        // index, and 61 must still be below its bound.
        FixedRandom random({41, 3, 0, 61, 10});
        DataEncodeRepository codec(kAlphabet, random.source());
        const QString expected =
            ch(43) + ch(3) + b64.left(43) + ch(0) + ch(61) + ch(10) + b64.mid(43);
        EXPECT_EQ(codec.customEncode(kJson).value(), expected);
    }
}

TEST(DataEncodeTest, RequestsRoundTripThroughThePortalSide) {
    // Every draw is the largest allowed, giving n = 43 and the longest filler run the encoder
    // draws.
    DataEncodeRepository codec(kAlphabet, [](int bound) { return bound - 1; });
    const QString unicode =
        QStringLiteral(R"({"playlist_name":"Кино ✓ 映画","url":"http://h/get.php?u=a&p=b"})");
    for (const QString& json : {kJson, unicode}) {
        SCOPED_TRACE(json.toStdString());
        const auto payload = codec.customEncode(json);
        ASSERT_TRUE(payload);
        EXPECT_EQ(referenceDecodeRequest(*payload), json);
    }
    // With the system generator two encodings differ, yet each starts with its own markers.
    // Made before the configuration is loaded, as the service registry does at start-up.
    DataEncodeRepository system;
    EXPECT_FALSE(system.customEncode(kJson));
    EnvConfig::setInstance(EnvConfig::parse("DATA_ENCODE_ALPHABET=" + kAlphabet));
    ASSERT_TRUE(system.hasValidAlphabet());
    const QString p1 = system.customEncode(kJson).value();
    const QString p2 = system.customEncode(kJson).value();
    EXPECT_NE(p1, p2);
    for (const QString& p : {p1, p2}) {
        EXPECT_GE(kAlphabet.indexOf(p.at(0)), 2);
        EXPECT_LE(kAlphabet.indexOf(p.at(0)), 43);
        // The length is the two markers, the Base64 text and m filler characters; n only moves
        // where the filler sits.
        EXPECT_EQ(p.size(), 2 + base64Of(kJson).size() + kAlphabet.indexOf(p.at(1)));
        EXPECT_EQ(referenceDecodeRequest(p), kJson);
    }
    // EnvConfig is global, so the alphabet set above is cleared for the tests that follow.
    EnvConfig::setInstance(EnvConfig());
}

TEST(DataEncodeTest, EncodeRefusesShortTextAndBadAlphabet) {
    DataEncodeRepository codec(kAlphabet, [](int bound) { return bound - 1; });  // n = 43
    // The Base64 of {} is four characters, too short for a head of 43, so encoding is refused.
    EXPECT_FALSE(codec.customEncode(QStringLiteral("{}")));
    for (const QString& alphabet :
         {QString(), kAlphabet.left(61), kAlphabet.left(61) + "5", kAlphabet.left(61) + "-"}) {
        DataEncodeRepository bad(alphabet, [](int) { return 0; });
        EXPECT_FALSE(bad.hasValidAlphabet());
        EXPECT_FALSE(bad.customEncode(kJson));
        EXPECT_FALSE(bad.customDecode(answerPayload(base64Of(kJson), 3, "")));
    }
}

TEST(DataEncodeTest, DecodesAnswers) {
    DataEncodeRepository codec(kAlphabet, [](int) { return 0; });
    const QString json = QStringLiteral(R"({"success":true,"data":{"name":"Ünïcode"}})");
    const QString b64 = base64Of(json);
    struct {
        int a;
        QString filler;
    } rows[] = {{1, ""}, {5, "abc"}, {int(b64.size()) - 1, "Z9"}, {20, QString(61, 'x')}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.a);
        const auto value = codec.customDecode(answerPayload(b64, row.a, row.filler));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->toObject(), QJsonDocument::fromJson(json.toUtf8()).object());
    }
}

TEST(DataEncodeTest, EmptyPartYieldsNothing) {
    DataEncodeRepository codec(kAlphabet, [](int) { return 0; });
    const QString b64 = base64Of(kJson);
    // a = 0: the head is empty, whatever follows.
    const auto headless = codec.customDecode(answerPayload(b64, 0, "abc"));
    // A present null value means a well-formed payload with nothing to decode; malformed input
    // gives nullopt instead.
    ASSERT_TRUE(headless);
    EXPECT_TRUE(headless->isNull());
    // a + b reaching exactly the end: the tail is empty.
    const QString tailless = b64.left(4) + "xyz" + ch(4) + ch(3);
    const auto noTail = codec.customDecode(tailless);
    ASSERT_TRUE(noTail);
    EXPECT_TRUE(noTail->isNull());
}

TEST(DataEncodeTest, MalformedAnswersFailCleanly) {
    DataEncodeRepository codec(kAlphabet, [](int) { return 0; });
    const QString b64 = base64Of(kJson);
    // The bytes C3 28 and C0 AF are an invalid and an overlong UTF-8 sequence inside otherwise
    // valid JSON, so only the UTF-8 check can refuse them.
    const QString badUtf8 = QString::fromLatin1(QByteArray("{\"a\":\"\xC3\x28\"}").toBase64());
    const QString overlong = QString::fromLatin1(QByteArray("{\"a\":\"\xC0\xAF\"}").toBase64());
    const QString notJson = QString::fromLatin1(QByteArray("{\"a\":").toBase64());
    const QString twoValues = QString::fromLatin1(QByteArray("1],[2").toBase64());
    struct {
        const char* name;
        QString payload;
    } rows[] = {
        {"empty", ""},
        {"one character", "5"},
        {"marker not in alphabet", b64 + "-" + ch(0)},
        {"filler marker not in alphabet", b64 + ch(3) + "+"},
        {"head past the end", "abcd" + ch(9) + ch(0)},
        {"head and filler past the end", b64.left(8) + ch(5) + ch(4)},
        {"character outside Base64", answerPayload(b64.left(8) + "*" + b64.mid(9), 3, "")},
        {"url-safe Base64",
         answerPayload(QString(b64).replace('+', '-').replace('/', '_') + "-_-_", 3, "")},
        {"missing padding",
         answerPayload(QString::fromLatin1(QByteArray("{\"a\":1}").toBase64()).remove('='), 3, "")},
        {"padding inside", answerPayload("eyJ=IjoxfQ==", 3, "")},
        {"non-zero trailing bits", answerPayload("eyJhIjoxfR==", 3, "")},
        {"non-ASCII in body", answerPayload(b64.left(4) + QStringLiteral("é") + b64.mid(5), 3, "")},
        {"invalid UTF-8", answerPayload(badUtf8, 3, "")},
        {"overlong UTF-8", answerPayload(overlong, 3, "")},
        {"truncated JSON", answerPayload(notJson, 2, "")},
        {"two JSON values", answerPayload(twoValues, 2, "")},
    };
    // Every row must come back as nullopt, never a null value: each breaks the marker, Base64,
    // UTF-8 or JSON layer.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(codec.customDecode(row.payload)) << row.payload.toStdString();
    }
}

// The decoded text is read as JSON and nothing looser, on each of the decoder's paths: the
// payload as text, the answer's bytes, and a payload with a non-ASCII filler (read as UTF-16).
// A lone surrogate escape reads as U+FFFD, as every reader of provider text reads it.
TEST(DataEncodeTest, DecodedTextIsReadAsJsonOnly) {
    DataEncodeRepository codec(kAlphabet, [](int) { return 0; });
    struct {
        const char* name;
        QByteArray json;
        std::optional<QString> text;  // the "a" text read; nothing: refused
    } rows[] = {
        {"plain", R"({"a":"x"})", QStringLiteral("x")},
        {"JSON's escapes", R"({"a":"\"\\\/\b\f\n\r\t\u00e9"})",
         QStringLiteral("\"\\/\b\f\n\r\t\u00e9")},
        {"a surrogate pair", R"({"a":"\ud83d\ude00"})", QStringLiteral("\U0001F600")},
        {"a lone high surrogate", R"({"a":"\ud800x"})", QStringLiteral("\uFFFDx")},
        {"a lone low surrogate", R"({"a":"\udc00"})", QStringLiteral("\uFFFD")},
        {"a high surrogate before another escape", R"({"a":"\ud800\u0041"})",
         QStringLiteral("\uFFFDA")},
        {"an unknown escape", R"({"a":"\x41"})", std::nullopt},
        {"an escaped letter", R"({"a":"b\qc"})", std::nullopt},
        {"an escape cut short", R"({"a":"\u00e"})", std::nullopt},
        {"a raw control character", "{\"a\":\"x\x01y\"}", std::nullopt},
        {"a raw tab", "{\"a\":\"x\ty\"}", std::nullopt},
        {"a raw line feed", "{\"a\":\"x\ny\"}", std::nullopt},
        {"a number no JSON writes", R"({"a":"x","n":-.5})", std::nullopt},
        {"a leading zero", R"({"a":"x","n":01})", std::nullopt},
        {"NaN", R"({"a":"x","n":NaN})", std::nullopt},
        {"a trailing comma", R"({"a":"x",})", std::nullopt},
        {"single quotes", R"({'a':'x'})", std::nullopt},
        {"a truncated literal", R"({"a":"x","b":tru})", std::nullopt},
    };
    const QString nonAscii = QStringLiteral("\u00e9\u00e8");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString base64 = QString::fromLatin1(row.json.toBase64());
        // A head of 3 and a two-character ASCII filler; the wide variant below swaps in a
        // non-ASCII filler so the payload can no longer be read as Latin-1.
        const QString payload = answerPayload(base64, 3, "ab");
        const QString widePayload = answerPayload(base64, 3, nonAscii);
        // Four paths per row, the text payload and an answer body in Latin-1, then both again with
        // the non-ASCII filler and the body written as UTF-8; all four must agree on accepting or
        // refusing.
        const std::optional<QJsonValue> got[] = {
            codec.customDecode(payload),
            DataEncodeRepository::decodeAnswer("{\"data\":\"" + payload.toLatin1() + "\"}",
                                               kAlphabet),
            codec.customDecode(widePayload),
            DataEncodeRepository::decodeAnswer("{\"data\":\"" + widePayload.toUtf8() + "\"}",
                                               kAlphabet),
        };
        for (const std::optional<QJsonValue>& value : got) {
            ASSERT_EQ(value.has_value(), row.text.has_value());
            if (value) {
                EXPECT_EQ(value->toObject().value(QLatin1String("a")).toString(), *row.text);
            }
        }
    }
}

// What the client makes of a whole answer body, read the plain way: the document, then its
// `data` field as text.
std::optional<QJsonValue> referenceAnswer(const QByteArray& body,
                                          const DataEncodeRepository& codec) {
    // Plain reading: a document that is not an object is refused, a missing or null data field
    // gives a null value, other non-text data is refused, and only text reaches customDecode.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue data = document.object().value(QLatin1String("data"));
    if (data.isNull() || data.isUndefined())
        return QJsonValue(QJsonValue::Null);
    if (!data.isString())
        return std::nullopt;
    return codec.customDecode(data.toString());
}

TEST(DataEncodeTest, AnswerBodiesGiveTheirDataFieldDecoded) {
    DataEncodeRepository codec(kAlphabet, [](int) { return 0; });
    const QString json =
        QStringLiteral(R"({"success":true,"data":{"name":"Ünïcode","url":"http://h/a?b=1"}})");
    const QByteArray payload = answerPayload(base64Of(json), 5, "abc").toLatin1();
    // The reader must undo the \/ escape before decoding, so this body gives the same object as
    // the plain one.
    const QByteArray escaped = QByteArray(payload).replace("/", "\\/");
    const QJsonValue object = QJsonDocument::fromJson(json.toUtf8()).object();
    const QJsonValue null(QJsonValue::Null);
    struct {
        const char* name;
        QByteArray body;
        std::optional<QJsonValue> expected;
    } rows[] = {
        {"plain", "{\"data\":\"" + payload + "\"}", object},
        {"slashes escaped as PHP writes them, other fields around",
         "{\"status\":true,\"n\":[1,2.5,null,{\"a\":\"\\u00e9\"}],\"data\":\"" + escaped +
             "\",\"z\":0}\n",
         object},
        {"null data", "{\"data\":null}", null},
        {"no data", "{\"status\":1}", null},
        {"data that is no text", "{\"data\":5}", std::nullopt},
        {"an array", "[\"" + payload + "\"]", std::nullopt},
        {"a malformed value elsewhere", "{\"x\":NaN,\"data\":\"" + payload + "\"}", std::nullopt},
        {"an unknown escape elsewhere, let through", "{\"x\":\"\\q\",\"data\":\"" + payload + "\"}",
         object},
        {"text after the object", "{\"data\":null} x", std::nullopt},
        {"a second object", "{\"data\":null}{}", std::nullopt},
        {"empty", "", std::nullopt},
        {"a payload that does not decode", "{\"data\":\"abc\"}", std::nullopt},
        // A value the reader does not need is still read up to its end: a colon after it is no comma.
        {"a colon after a text", "{\"x\":\"a\":\"b\":1}}", std::nullopt},
        {"a colon after a number", "{\"x\":1:\"b\":1}}", std::nullopt},
        {"a \\u escape cut short elsewhere", "{\"x\":\"\\u00e=\",\"data\":null}", std::nullopt},
        {"a non-ASCII character escaped elsewhere", "{\"x\":\"\\\xc3\x9c\",\"data\":null}",
         std::nullopt},
        {"a colon after the data", "{\"data\":\"" + payload + "\":\"b\":1}}", std::nullopt},
        {"non-ASCII in the filler, skipped",
         "{\"data\":\"" + answerPayload(base64Of(json), 5, QStringLiteral("aéc")).toUtf8() + "\"}",
         object},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QJsonValue> got =
            DataEncodeRepository::decodeAnswer(row.body, kAlphabet);
        // Each row must match both its expected value and the QJsonDocument reading, so
        // decodeAnswer is neither looser nor stricter than the plain reader.
        EXPECT_EQ(got, row.expected);
        EXPECT_EQ(got, referenceAnswer(row.body, codec));
    }
    // The alphabet is checked before the body is read, so even a body with null data is refused
    // here.
    EXPECT_FALSE(DataEncodeRepository::decodeAnswer("{\"data\":null}", "abc"))
        << "an alphabet that is no permutation";
}

// Nesting as deep as a document reader takes (1,024 levels, the answer's object the first) is
// read; one level more, or 100,000 levels, is refused as malformed, never a stack overflow.
TEST(DataEncodeTest, AnswerNestedPastTheDocumentLimitIsRefused) {
    DataEncodeRepository codec(kAlphabet, [](int) { return 0; });
    const QString json = QStringLiteral(R"({"success":true})");
    const QByteArray payload = answerPayload(base64Of(json), 5, "abc").toLatin1();
    const QJsonValue object = QJsonDocument::fromJson(json.toUtf8()).object();
    // Wraps 0 in the given number of arrays or objects under the outer object's x field, then adds
    // the data field, so 1023 levels make 1,024 with the outer one.
    auto nested = [&](int levels, bool objects) {
        QByteArray body("{\"x\":");
        for (int i = 0; i < levels; ++i)
            body.append(objects ? "{\"a\":" : "[");
        body.append("0");
        for (int i = 0; i < levels; ++i)
            body.append(objects ? '}' : ']');
        return body + ",\"data\":\"" + payload + "\"}";
    };
    for (const bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        // 1023 inner levels plus the outer object reach the limit and decode, 1024 go one level
        // over, and 100000 checks refusal without exhausting the stack.
        for (const auto& [levels, expected] : {std::pair{1023, std::optional<QJsonValue>(object)},
                                               std::pair{1024, std::optional<QJsonValue>()},
                                               std::pair{100000, std::optional<QJsonValue>()}}) {
            SCOPED_TRACE(levels);
            const QByteArray body = nested(levels, objects);
            EXPECT_EQ(DataEncodeRepository::decodeAnswer(body, kAlphabet), expected);
            // The reference must refuse the same depths, tying decodeAnswer's limit to the one
            // QJsonDocument keeps.
            EXPECT_EQ(referenceAnswer(body, codec), expected);
        }
    }
}

}  // namespace
}  // namespace vexaro

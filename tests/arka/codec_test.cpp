// Frame layout, checksum and the reader's rules for bad and undecodable frames.
#include "arka_test_util.h"

#include "arka/binary/binary_reader.h"
#include "arka/binary/binary_writer.h"
#include "arka/crypto/crc32.h"
#include "arka/registry/type_registry.h"
#include "arka/util/pieces.h"
#include "arka/util/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cmath>
#include <cstring>

namespace vexaro::arka {
namespace {

using testing::fromHex;
using testing::toHex;

// The text key "a" with the text value "abc".
constexpr const char* kWorkedFrame = "1300000001016104030000006162637f5b5f98";

// Fixture whose encode and decode helpers pass one frame through a fresh BinaryWriter or
// BinaryReader; both use registry_, so any type the writer can encode is one the reader can
// decode.
class CodecTest : public ::testing::Test {
protected:
    // The default adapters are registered before any helper runs; the unknown-type cases below
    // expect "Color" not to be among them.
    CodecTest() { registry_.registerDefaultAdapters(); }

    // A refused frame is only a non-fatal EXPECT failure here, and the returned bytes are whatever
    // the writer holds, which the refusal tests below show is nothing.
    std::string encode(const Frame& frame) {
        BinaryWriter writer(registry_);
        auto length = writer.writeFrame(frame);
        EXPECT_TRUE(length.ok()) << length.status().toString();
        return std::string(writer.toBytes());
    }

    // Reading starts at offset 0 with three outcomes the tests tell apart: an error status when
    // the checksum holds but the content cannot be decoded, ok with no frame for torn or damaged
    // bytes, and ok with the frame.
    Result<std::optional<Frame>> decode(const std::string& bytes) {
        BinaryReader reader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                            registry_);
        return reader.readFrame(0);
    }

    TypeRegistry registry_;
};

// "123456789" is the standard CRC-32 check input with result 0xCBF43926; an empty input gives 0
// because the initial and final inversions cancel.
TEST(Crc32Test, CheckValue) {
    const char* digits = "123456789";
    EXPECT_EQ(crypto::crc32(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
    EXPECT_EQ(crypto::crc32(nullptr, 0), 0u);
}

// The CRC against the plain one-table-step-per-byte definition, over lengths and alignments
// that exercise its several-bytes-at-a-time paths (the carry-less folds by 16 and by 64 bytes
// with their tails, the tables, zlib's),
// and continued from a CRC of the bytes before.
TEST(Crc32Test, MatchesTheByteAtATimeDefinition) {
    // Reference table for the reflected polynomial 0xEDB88320: entry i is i pushed through eight
    // bit steps, so the loop below can apply the CRC one byte at a time.
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    // 70000 bytes leave room for the longest case, 65536 bytes from offset 7; the fixed linear
    // congruential sequence makes every run see the same data.
    std::vector<uint8_t> bytes(70000);
    uint32_t seed = 1;
    for (auto& b : bytes)
        b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    // Offsets 0, 1, 3 and 7 vary the alignment, and the lengths sit on and around the 16- and
    // 64-byte boundaries.
    for (size_t start : {0, 1, 3, 7}) {
        for (size_t length :
             {1,  2,  7,  8,  9,   15,  16,  17,  31,  32,  33,   47,   48,   63,   64,
              65, 79, 80, 95, 111, 112, 120, 127, 128, 129, 1000, 2047, 2048, 2049, 65536}) {
            // The register starts at all ones and is inverted at the end, the conditioning the
            // library call must match.
            uint32_t c = 0xFFFFFFFFu;
            for (size_t i = start; i < start + length; ++i)
                c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
            EXPECT_EQ(crypto::crc32(bytes.data() + start, length), c ^ 0xFFFFFFFFu)
                << start << "+" << length;
            // The seeded call continues from a finished CRC; with length 1, half is 0, so the
            // first call covers no bytes and its result must still seed the second correctly.
            const size_t half = length / 2;
            EXPECT_EQ(crypto::crc32(crypto::crc32(bytes.data() + start, half),
                                    bytes.data() + start + half, length - half),
                      c ^ 0xFFFFFFFFu)
                << start << "+" << half << "+" << (length - half);
        }
    }
}

// A run long enough to be checked in pieces on several threads gives what one thread gives: the
// CRC joined from its pieces, the UTF-8 check cut only where a character starts, whichever piece
// holds the fault.
TEST(Crc32Test, LongRunsCheckedInPieces) {
    // Four full pieces plus 13 bytes make piecesFor report more than one piece, with a short last
    // piece.
    const size_t length = 4 * util::kPieceBytes + 13;
    ASSERT_GT(util::piecesFor(length), 1u);
    // Three extra bytes let the run start at offset 3, off word alignment.
    std::vector<uint8_t> bytes(length + 3);
    uint32_t seed = 5;
    for (auto& b : bytes)
        b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    // One thread each: pieces shorter than the parallel bound, continued one from the other.
    uint32_t expected = 0;
    // expected starts at 0, the CRC of no bytes, and is continued over four kPieceBytes chunks and
    // then the last 13 bytes.
    for (size_t at = 3; at < length + 3; at += util::kPieceBytes)
        expected = crypto::crc32(expected, bytes.data() + at,
                                 std::min(util::kPieceBytes, length + 3 - at));
    EXPECT_EQ(crypto::crc32(bytes.data() + 3, length), expected);
    // Continuing from a 100-byte prefix checks that the long remainder is joined correctly when it
    // starts from another CRC.
    EXPECT_EQ(crypto::crc32(crypto::crc32(bytes.data() + 3, 100), bytes.data() + 103, length - 100),
              expected);
}

TEST(Utf8Test, LongTextsCheckedInPieces) {
    const size_t length = 4 * util::kPieceBytes + 13;
    const unsigned pieces = util::piecesFor(length);
    ASSERT_GT(pieces, 1u);
    // Plain ASCII except for the characters placed around each cut; each replace swaps equal byte
    // counts, so the length never changes.
    std::string text(length, 'a');
    // A character of each length across every place the text may be cut.
    const std::string chars[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    for (unsigned i = 1; i < pieces; ++i) {
        // Around cut = length / pieces * i: a two-byte character at cut-9, a four-byte one at
        // cut-6..cut-3, a three-byte one at cut-2..cut ending on the cut, and a four-byte one at
        // cut+4..cut+7.
        const size_t cut = length / pieces * i;
        text.replace(cut - 9, 2, chars[0]);
        text.replace(cut - 2, 3, chars[1]);
        text.replace(cut + 4, 4, chars[2]);
        text.replace(cut - 6, 4, chars[2]);
    }
    EXPECT_TRUE(util::isValidUtf8(text));
    // i starts at 0 here so the first piece is broken too; each fault goes into a fresh copy: a
    // 0xFF byte, five continuation bytes in a row, and a lead byte as the text's last byte with
    // nothing after it.
    for (unsigned i = 0; i < pieces; ++i) {
        const size_t cut = length / pieces * i;
        for (const auto& [at, bad] : std::vector<std::pair<size_t, std::string>>{
                 {cut + 100, "\xff"}, {cut + 1, "\x80\x80\x80\x80\x80"}, {length - 1, "\xc3"}}) {
            std::string broken = text;
            broken.replace(at, bad.size(), bad);
            EXPECT_FALSE(util::isValidUtf8(broken)) << at;
        }
    }
}

// The bytes are length prefix, key kind and byte count, key, value type, payload and CRC; the
// length 19 counts the whole frame, its own four bytes and the CRC included.
TEST_F(CodecTest, WorkedFrame) {
    const std::string bytes = encode(Frame::put("a", "abc"));
    EXPECT_EQ(toHex(bytes), kWorkedFrame);
    ASSERT_EQ(bytes.size(), 19u);
    uint32_t crc;
    // The CRC takes the last four bytes, offsets 15 to 18.
    std::memcpy(&crc, bytes.data() + 15, 4);
    EXPECT_EQ(crc, 0x985F5B7Fu);

    auto frame = decode(bytes);
    ASSERT_TRUE(frame.ok());
    ASSERT_TRUE(frame->has_value());
    EXPECT_EQ((*frame)->key, Key("a"));
    EXPECT_EQ((*frame)->value, Value("abc"));
    // The reported length is the whole frame, so adding it to the offset reaches the next frame.
    EXPECT_EQ((*frame)->length, 19u);
    EXPECT_FALSE((*frame)->deleted);
}

// One frame of every value type under the key "k"; the bytes were worked out by hand from the
// layout and checked with zlib's CRC-32.
TEST_F(CodecTest, GoldenFrameOfEveryType) {
    // Every case uses key "k", so bytes 4 to 6 agree across cases and byte 7 is the type, followed
    // by the payload.
    struct Case {
        const char* name;
        Value value;
        const char* hex;
    } cases[] = {
        {"null", Value(), "0c00000001016b001875fa0d"},
        {"int", Value(5), "1400000001016b010000000000001440e2d788e2"},
        {"double", Value(1.5), "1400000001016b02000000000000f83f6a3b74e9"},
        {"bool", Value(true), "0d00000001016b0301b8fa328a"},
        {"text", Value("abc"), "1300000001016b0403000000616263e1d1710d"},
        {"bytes", Value(Bytes{1, 2}), "1200000001016b05020000000102579cbacb"},
        {"int list", Value(IntList{1, -2}),
         "2000000001016b0602000000000000000000f03f00000000000000c09e532028"},
        {"double list", Value(DoubleList{0.5}), "1800000001016b0701000000000000000000e03f418c70a8"},
        {"bool list", Value(BoolList{true, false}), "1200000001016b08020000000100bb9c6344"},
        {"text list", Value(StringList{"a", ""}),
         "1900000001016b0902000000010000006100000000f5e4ef78"},
        {"list", Value(ValueList{1, nullptr, "x"}),
         "2000000001016b0a0300000001000000000000f03f000401000000784da5b09c"},
        {"map", Value(ValueMap{{"a", 1}}),
         "1f00000001016b0b0100000004010000006101000000000000f03ffa2ca09c"},
        {"reference list", Value(ArkaList{"b", {1, "c"}}),
         "1a00000001016b0c0200000001620001000000010163cc007ace"},
        {"date without zone", Value(DateTimeWithoutTZ{1500}),
         "1400000001016b10000000000000f03f95db9ba3"},
        {"big integer", Value(BigInt{"-12"}), "1000000001016b11032d31327d4d090e"},
        {"utc date", Value(DateTime{2000, true}), "1500000001016b120000000000000040019c2ef3bb"},
    };
    // One loop checks every type, so SCOPED_TRACE tags each failure with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = encode(Frame::put("k", c.value));
        EXPECT_EQ(toHex(bytes), c.hex);
        auto frame = decode(bytes);
        ASSERT_TRUE(frame.ok()) << frame.status().toString();
        ASSERT_TRUE(frame->has_value());
        Value expected = c.value;
        // Only this case reads back differently from what was written; every other value must
        // round-trip exactly.
        if (c.name == std::string("date without zone"))
            expected = Value(DateTimeWithoutTZ{1000});  // whole milliseconds only
        EXPECT_EQ((*frame)->value, expected);
    }
}

TEST_F(CodecTest, DeletionFrameAndIntegerKey) {
    // An integer key has kind 00 and four key bytes, and a deletion carries no value type or
    // payload, giving 13 bytes with prefix and CRC.
    const std::string bytes = encode(Frame::deletion(7u));
    EXPECT_EQ(toHex(bytes), "0d000000000700000040cb918a");
    auto frame = decode(bytes);
    ASSERT_TRUE(frame.ok() && frame->has_value());
    EXPECT_TRUE((*frame)->deleted);
    EXPECT_EQ((*frame)->key, Key(7u));
}

TEST_F(CodecTest, KeyLimits) {
    // Hex characters 8 to 11 are bytes 4 and 5, the key's kind and byte count; the two-byte "é"
    // counts 2.
    EXPECT_EQ(toHex(encode(Frame::put("", nullptr))).substr(8, 4), "0100");  // the empty key
    EXPECT_EQ(toHex(encode(Frame::put("\xc3\xa9", nullptr))).substr(8, 4),
              "0102");  // count in bytes

    // 255 is the largest count one byte holds, so this is the longest key accepted.
    const std::string longest(255, 'x');
    auto frame = decode(encode(Frame::put(longest, 1)));
    ASSERT_TRUE(frame.ok() && frame->has_value());
    EXPECT_EQ((*frame)->key, Key(longest));

    // Keys whose count would not fit are refused; nothing is left in the writer.
    for (const Key& key :
         {Key(std::string(256, 'x')), Key(-1), Key(int64_t{1} << 32), Key("\xff")}) {
        SCOPED_TRACE(key.toString());
        BinaryWriter writer(registry_);
        EXPECT_FALSE(writer.writeFrame(Frame::put(key, 1)).ok());
        EXPECT_EQ(writer.size(), 0u);
    }
}

// Integers go out as doubles: 2^53 + 1 has no exact double and reads back as 2^53, while -42 and
// both int64 extremes are expected back unchanged.
TEST_F(CodecTest, IntegersGoThroughDouble) {
    struct Case {
        int64_t written, read;
    } cases[] = {
        {(int64_t{1} << 53) + 1, int64_t{1} << 53},
        {-42, -42},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
        {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        auto frame = decode(encode(Frame::put("k", c.written)));
        ASSERT_TRUE(frame.ok() && frame->has_value());
        EXPECT_EQ((*frame)->value, Value(c.read));
    }
}

TEST_F(CodecTest, ListTypeByElements) {
    // With a one-byte key the value type is byte 7, hex characters 14 and 15; an integer mixed
    // with null makes the generic list 0a, while all-integer elements give 06.
    auto typeByte = [&](const Value& v) { return toHex(encode(Frame::put("k", v))).substr(14, 2); };
    EXPECT_EQ(typeByte(Value(ValueList{1, nullptr})), "0a");
    EXPECT_EQ(typeByte(Value(IntList{1, 2})), "06");
    // An empty IntList keeps type 06, then a four-byte count of zero and no elements.
    EXPECT_EQ(toHex(encode(Frame::put("k", IntList{}))).substr(14, 10), "0600000000");
    // Empty lists read back empty (the reals' reader copies nothing then: no null source).
    for (const Value& empty :
         {Value(DoubleList{}), Value(IntList{}), Value(BoolList{}), Value(StringList{})}) {
        auto back = decode(encode(Frame::put("k", empty)));
        ASSERT_TRUE(back.ok() && back->has_value());
        EXPECT_EQ((*back)->value, empty);
    }

    // Text, integer and null keys with nested values; comparing the whole map checks entry order
    // as well as contents.
    ValueMap mixed{{"b", 1}, {2, "x"}, {"a", ValueList{true, 2.5}}, {nullptr, ValueMap{}}};
    auto frame = decode(encode(Frame::put("k", mixed)));
    ASSERT_TRUE(frame.ok() && frame->has_value());
    EXPECT_EQ((*frame)->value, Value(mixed));  // same entries, same order
}

TEST_F(CodecTest, TextIsStrictUtf8AndKeepsByteOrderMark) {
    // The byte order mark stays three ordinary bytes of the value on both writing and reading.
    auto frame = decode(encode(Frame::put("k", "\xef\xbb\xbfhi")));
    ASSERT_TRUE(frame.ok() && frame->has_value());
    EXPECT_EQ((*frame)->value, Value("\xef\xbb\xbfhi"));

    // Malformed text never reaches a frame: it could not be read back.
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"}) {
        SCOPED_TRACE(toHex(bad));
        BinaryWriter writer(registry_);
        EXPECT_FALSE(writer.writeFrame(Frame::put("k", bad)).ok());
    }
    // The same inside long ASCII runs, at every place the check's 32- and 8-byte steps can
    // meet it, and good characters there too.
    for (size_t at = 0; at <= 70; ++at) {
        for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\x80", "\xff"})
            EXPECT_FALSE(util::isValidUtf8(std::string(at, 'a') + bad + std::string(70 - at, 'b')))
                << at;
        // Valid two-, three- and four-byte characters at the same offsets must pass, so the wide
        // steps reject only real faults.
        EXPECT_TRUE(util::isValidUtf8(std::string(at, 'a') +
                                      "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" +
                                      std::string(70 - at, 'b')))
            << at;
    }
}

TEST_F(CodecTest, ValuesThatCannotBeReadBackAreRefused) {
    // Wrapping a one-element list kMaxDepth + 1 times gives kMaxDepth + 2 nested lists.
    ValueList deep{1};
    for (int i = 0; i < BinaryWriter::kMaxDepth + 1; ++i)
        deep = ValueList{Value(deep)};
    struct Case {
        const char* name;
        Value value;
        Status::Code code;
    } cases[] = {
        {"big integer of 256 digits", Value(BigInt{std::string(256, '1')}), Status::Code::kInvalid},
        {"big integer not decimal", Value(BigInt{"12a"}), Status::Code::kInvalid},
        {"list box name of 256", Value(ArkaList{std::string(256, 'b'), {}}),
         Status::Code::kInvalid},
        {"nested too deep", Value(deep), Status::Code::kInvalid},
        {"unknown type", Value(CustomValue{"Color", nullptr}), Status::Code::kArka},
    };
    // Every refusal must leave writer.size() at 0, so no partial frame stays behind; an unknown
    // custom type gives kArka, the other cases kInvalid.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryWriter writer(registry_);
        auto length = writer.writeFrame(Frame::put("k", c.value));
        ASSERT_FALSE(length.ok());
        EXPECT_EQ(length.status().code(), c.code);
        EXPECT_EQ(writer.size(), 0u);
    }
    BinaryWriter writer(registry_);
    // The full message is compared, the type's name included.
    EXPECT_EQ(
        writer.writeFrame(Frame::put("k", CustomValue{"Color", nullptr})).status().toString(),
        "ArkaError: Cannot write, unknown type: Color. Did you forget to register an adapter?");
}

// The body is kind, count, key "a", value type 01 and the eight bytes of 1.0, then two stray 0xEE
// bytes still inside the frame.
TEST_F(CodecTest, BytesAfterTheValueAreIgnored) {
    // "a" = 1 followed by two stray bytes inside the frame, then the worked frame.
    std::string body = fromHex(
        "01016101000000000000f03f"
        "eeee");
    std::string first(4, '\0');
    // n = 14 body bytes + 4 prefix + 4 CRC = 22, so the stray bytes lie within the stated length
    // and under the CRC, which covers prefix and body.
    const uint32_t n = static_cast<uint32_t>(body.size() + 8);
    std::memcpy(first.data(), &n, 4);
    first += body;
    const uint32_t crc =
        crypto::crc32(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    first.append(reinterpret_cast<const char*>(&crc), 4);
    const std::string block = first + fromHex(kWorkedFrame);

    BinaryReader reader(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()),
                        registry_);
    auto a = reader.readFrame(0);
    ASSERT_TRUE(a.ok() && a->has_value());
    EXPECT_EQ((*a)->value, Value(1));
    // The reader advances by the stored length, so position() is 22, past the stray bytes, not
    // where the value ended.
    EXPECT_EQ(reader.position(), first.size());
    // The next frame is read where the first ended and must report that offset.
    auto b = reader.readFrame(static_cast<int64_t>(reader.position()));
    ASSERT_TRUE(b.ok() && b->has_value());
    EXPECT_EQ((*b)->value, Value("abc"));
    EXPECT_EQ((*b)->offset, static_cast<int64_t>(first.size()));
}

TEST_F(CodecTest, BadFrames) {
    const std::string good = fromHex(kWorkedFrame);
    // Damage must come back as ok with no frame, never as an error status.
    auto expectBad = [&](const std::string& bytes) {
        auto frame = decode(bytes);
        ASSERT_TRUE(frame.ok()) << frame.status().toString();
        EXPECT_FALSE(frame->has_value());
    };
    // Every prefix, from empty to 18 bytes, stands for a torn frame.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE("cut to " + std::to_string(cut));
        expectBad(good.substr(0, cut));
    }
    std::vector<uint32_t> lengths = {1000u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (uint32_t n = 0; n <= 64; ++n) {
        if (n != 19)
            lengths.push_back(n);
    }
    // With 64 zero bytes appended, lengths up to 83 find enough bytes, so those must be rejected
    // by the checksum rather than by running short.
    for (uint32_t length : lengths) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::string bytes = good;
        std::memcpy(bytes.data(), &length, 4);
        expectBad(bytes);
        expectBad(bytes + std::string(64, '\0'));  // with bytes behind it, too
    }
    // All 152 single-bit flips, in prefix, key, value or CRC, must be caught.
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        std::string bytes = good;
        bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
        expectBad(bytes);
    }
}

// Frames whose checksum is right but whose content cannot be decoded are errors, not damage to
// cut away: the open fails and the file stays as it is.
TEST_F(CodecTest, UndecodableFramesRaiseTheirError) {
    // Wraps any body in a correct length prefix and CRC, so each case gets past the damage checks
    // and fails on its content alone.
    auto withCrc = [](const std::string& body) {
        std::string frame(4, '\0');
        const uint32_t n = static_cast<uint32_t>(body.size() + 8);
        std::memcpy(frame.data(), &n, 4);
        frame += body;
        const uint32_t crc =
            crypto::crc32(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
        frame.append(reinterpret_cast<const char*>(&crc), 4);
        return frame;
    };
    // Counts such as 0xFFFFFFFF that exceed the bytes left are reported as too few bytes, as is an
    // integer key (kind 00) with two of its four bytes.
    struct Case {
        const char* name;
        const char* body;
        const char* message;
    } cases[] = {
        {"key type 2", "0201616161", "ArkaError: Unsupported key type. Frame might be corrupted."},
        {"type 13", "0101610d",
         "ArkaError: Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
        {"type 255", "010161ff",
         "ArkaError: Cannot read, unknown typeId: 255. Did you forget to register an adapter?"},
        {"text runs past the frame", "0101610405000000616263", "Not enough bytes available."},
        {"key runs past the frame", "0105616263", "Not enough bytes available."},
        {"huge list count", "0101610affffffff", "Not enough bytes available."},
        {"huge text list count", "01016109ffffff0f", "Not enough bytes available."},
        {"huge map count", "0101610bffffffff", "Not enough bytes available."},
        {"integer key cut", "000102", "Not enough bytes available."},
        {"malformed text", "0101610402000000c328", "FormatException: Invalid UTF-8 byte"},
        {"malformed key", "0101ff00", "FormatException: Invalid UTF-8 byte"},
        {"integer NaN", "01016101000000000000f87f", "Infinity or NaN toInt"},
        {"integer infinity", "01016101000000000000f07f", "Infinity or NaN toInt"},
        {"big integer not decimal", "0101611102317a", "FormatException: Could not parse BigInt 1z"},
    };
    // The whole status text is compared, so each case fixes both the error kind and its wording.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = decode(withCrc(fromHex(c.body)));
        ASSERT_FALSE(frame.ok());
        EXPECT_EQ(frame.status().toString(), c.message);
    }

    // Nesting is bounded on reading too.
    std::string deep = "010161";
    for (int i = 0; i < BinaryReader::kMaxDepth + 2; ++i)
        deep += "0a01000000";
    deep += "00";
    // The checksum is right, so only the nesting can make this decode fail.
    EXPECT_FALSE(decode(withCrc(fromHex(deep))).ok());
}

}  // namespace
}  // namespace vexaro::arka

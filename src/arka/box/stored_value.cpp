/*
 * Reads a frame's value back from wherever the frame keeps it: decoded from bytes held in memory,
 * taken as held, or read from the box file at the frame's offset and checked against the CRC-32
 * that ends the frame. Texts have a path of their own that sends the bytes from the file straight
 * into room the caller makes. readStoredValue tries that path first and decodes the whole frame
 * only when the type byte is not a text. A mismatch of length, count, key or checksum comes back
 * as an IOError.
 */
#include "arka/box/stored_value.h"

#include "arka/binary/binary_reader.h"
#include "arka/crypto/crc32.h"

#include <cstring>
#include <string>

namespace vexaro::arka {

namespace {

Status damaged() { return Status::IOError("A stored value does not match its checksum."); }

uint32_t loadUint32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

const uint8_t* bytesOf(const char* p) { return reinterpret_cast<const uint8_t*>(p); }

}  // namespace

Result<bool> readStoredText(const io::RandomAccessFile& file, const Frame& frame,
                            const std::function<char*(size_t)>& room) {
    // Length, key, type byte, count: their size follows from the key the box holds.
    const size_t head = 4 + (frame.key.isInt() ? 5 : 2 + frame.key.asString().size()) + 5;
    // The four checksum bytes must fit after the head, so a frame with an integer key (head 4 + 5
    // + 5 = 14) is at least 18 bytes long.
    if (frame.deleted || frame.offset < 0 || frame.length < head + 4)
        return damaged();
    const auto at = static_cast<uint64_t>(frame.offset);
    char header[4 + 2 + 255 + 5];
    Status s = file.read(at, head, header);
    if (!s.ok())
        return s;
    // The frame's first four bytes repeat its length; if they differ from the frame's length, the
    // read counts as damage.
    if (loadUint32(header) != frame.length)
        return damaged();
    // Type byte 4 marks a text; any other type is no error, just not a text, and room is never
    // asked.
    if (static_cast<uint8_t>(header[head - 5]) != 4)
        return false;
    const uint32_t count = loadUint32(header + head - 4);
    // With head 14, length 30 and count 10, count may be at most 12, and the tail is 6 bytes: 2
    // ignored bytes, then the checksum.
    if (count > frame.length - head - 4)
        return damaged();
    // Whatever follows the text inside the frame is ignored, as an open ignores it; the
    // checksum ends the frame.
    std::string tail(frame.length - head - count, '\0');
    // Room is asked only once the header has checked out; if a later read or the checksum fails,
    // room already holds bytes that were not verified.
    char* out = room(count);
    if (!out)
        return false;
    s = file.read(at + head, count, out);
    if (s.ok())
        s = file.read(at + head + count, tail.size(), tail.data());
    if (!s.ok())
        return s;
    // The checksum covers every byte of the frame except its last four: the header, the text, then
    // the tail before the checksum.
    uint32_t crc = crypto::crc32(bytesOf(header), head);
    crc = crypto::crc32(crc, bytesOf(out), count);
    crc = crypto::crc32(crc, bytesOf(tail.data()), tail.size() - 4);
    // The text was checked to be UTF-8 when it was written or opened; the checksum shows these
    // are the same bytes.
    if (crc != loadUint32(tail.data() + tail.size() - 4))
        return damaged();
    return true;
}

Result<Value> readStoredValue(const io::RandomAccessFile& file, const Frame& frame,
                              const TypeRegistry& registry) {
    std::string text;
    auto isText = readStoredText(file, frame, [&](size_t n) {
        text.resize(n);
        return text.data();
    });
    if (!isText.ok())
        return isText.status();
    if (*isText)
        return Value(std::move(text));
    // Room here never gives null, so false only means the value is not a text; the whole frame is
    // then read and decoded.
    std::string bytes(frame.length, '\0');
    Status s = file.read(static_cast<uint64_t>(frame.offset), bytes.size(), bytes.data());
    if (!s.ok())
        return s;
    BinaryReader reader(std::span(bytesOf(bytes.data()), bytes.size()), registry);
    auto read = reader.readFrame(frame.offset);
    if (!read.ok())
        return read.status();
    // The decoded frame must not be a deletion and must have the same key, or it counts as damage.
    if (!read->has_value() || (*read)->deleted || !((*read)->key == frame.key))
        return damaged();
    return std::move((*read)->value);
}

Result<Value> frameValue(const Frame& frame, const io::RandomAccessFile* file,
                         const TypeRegistry& registry) {
    if (frame.encoded) {
        // Checked when the box was opened.
        BinaryReader reader(std::span(frame.encoded, frame.encodedSize), registry);
        Value value;
        Status s = reader.read(&value);
        if (!s.ok())
            return s;
        return value;
    }
    // A frame that is neither encoded nor in the file holds its value itself.
    if (!frame.inFile)
        return frame.value;
    if (!file)
        return Status::IOError("The box file cannot be read.");
    return readStoredValue(*file, frame, registry);
}

Result<bool> frameText(const Frame& frame, const io::RandomAccessFile* file,
                       const std::function<char*(size_t)>& room) {
    const std::string* held = frame.value.string();
    std::string_view text = held ? std::string_view(*held) : std::string_view();
    if (frame.encoded) {
        // An encoded text is the type byte 4, then a four-byte count, then the text's bytes.
        if (frame.encodedSize < 5 || frame.encoded[0] != 4)
            return false;
        text = std::string_view(reinterpret_cast<const char*>(frame.encoded) + 5,
                                loadUint32(reinterpret_cast<const char*>(frame.encoded) + 1));
    } else if (frame.inFile) {
        if (!file)
            return Status::IOError("The box file cannot be read.");
        return readStoredText(*file, frame, room);
    } else if (!held) {
        return false;
    }
    char* out = room(text.size());
    if (!out)
        return false;
    // An empty text still needs room that is not null; the copy is skipped because a text view
    // with no held string has no data.
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    return true;
}

}  // namespace vexaro::arka

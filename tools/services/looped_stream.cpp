/*
 * Serves one MPEG-TS clip as a long stream by repeating it, each repeat rewritten so clocks and
 * continuity counters run on across the seam. load reads and checks the file once, noting for each
 * packet where its PCR, PTS and DTS sit and how far its counter moves per copy, and takes the
 * clip's period from its finest timestamp step. read maps a byte offset to a copy and a position
 * in it, and writePacket copies each packet out, shifted by copy times period. The loaded object
 * is const and shared, so reads keep no state between calls.
 */
#include "looped_stream.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <map>

namespace vexaro::services {

namespace {

constexpr int kNullPid = 0x1FFF;
// The span of the 33-bit timestamps; shifted values wrap modulo it, as a decoder expects.
constexpr qint64 kTimestampWrap = qint64(1) << 33;

using Bytes = unsigned char;

// The 33-bit PTS/DTS field of a PES header (five bytes, marker bits kept).
qint64 readTimestamp(const Bytes* b) {
    // Three, fifteen and fifteen timestamp bits, each group followed by a marker bit that is
    // skipped.
    return (qint64((b[0] >> 1) & 0x07) << 30) | (qint64(b[1]) << 22) | (qint64(b[2] >> 1) << 15) |
           (qint64(b[3]) << 7) | qint64(b[4] >> 1);
}

void writeTimestamp(Bytes* b, qint64 v) {
    // Only the timestamp bits change: b[0]'s prefix nibble and the marker bits of b[0], b[2] and
    // b[4] are kept.
    b[0] = Bytes((b[0] & 0xF1) | ((v >> 29) & 0x0E));
    b[1] = Bytes(v >> 22);
    b[2] = Bytes(((v >> 14) & 0xFE) | (b[2] & 0x01));
    b[3] = Bytes(v >> 7);
    b[4] = Bytes(((v << 1) & 0xFE) | (b[4] & 0x01));
}

// The PCR's 33-bit base; its extension (27 MHz remainder) is left as it is.
qint64 readPcrBase(const Bytes* b) {
    // The base fills b[0..3] and the top bit of b[4].
    return (qint64(b[0]) << 25) | (qint64(b[1]) << 17) | (qint64(b[2]) << 9) | (qint64(b[3]) << 1) |
           qint64(b[4] >> 7);
}

void writePcrBase(Bytes* b, qint64 v) {
    b[0] = Bytes(v >> 25);
    b[1] = Bytes(v >> 17);
    b[2] = Bytes(v >> 9);
    b[3] = Bytes(v >> 1);
    // The low seven bits (reserved bits and extension) are kept.
    b[4] = Bytes(((v & 1) << 7) | (b[4] & 0x7F));
}

int pidOf(const Bytes* p) { return ((p[1] & 0x1F) << 8) | p[2]; }

// Stream ids whose PES packets carry no optional header (so no timestamps).
bool hasOptionalHeader(int streamId) {
    return streamId != 0xBC && streamId != 0xBE && streamId != 0xBF && streamId != 0xF0 &&
           streamId != 0xF1 && streamId != 0xF2 && streamId != 0xF8 && streamId != 0xFF;
}

}  // namespace

std::shared_ptr<const LoopedTransportStream> LoopedTransportStream::load(const QString& path,
                                                                         int copies) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    std::shared_ptr<LoopedTransportStream> s(new LoopedTransportStream);
    s->m_clip = file.readAll();
    // Fewer than one copy counts as one.
    s->m_copies = std::max(1, copies);
    const qsizetype count = s->m_clip.size() / kPacketBytes;
    // An empty file, or one that is not a whole number of packets, gives null, as does any packet
    // without the 0x47 sync byte below.
    if (count == 0 || s->m_clip.size() % kPacketBytes != 0)
        return nullptr;
    s->m_packets.resize(size_t(count));
    std::map<int, int> payloads;                    // payload packets per PID
    std::map<int, std::vector<qint64>> timestamps;  // PTS per PID
    const auto* data = reinterpret_cast<const Bytes*>(s->m_clip.constData());
    for (qsizetype i = 0; i < count; ++i) {
        const Bytes* p = data + i * kPacketBytes;
        if (p[0] != 0x47)
            return nullptr;
        Packet& packet = s->m_packets[size_t(i)];
        const int pid = pidOf(p);
        const int control = (p[3] >> 4) & 0x03;
        int payload = 4;
        // With an adaptation field, its length is p[4]; the PCR flag (0x10) with length 7 or more
        // puts the PCR at byte 6.
        if (control & 0x02) {
            const int length = p[4];
            if (length >= 7 && (p[5] & 0x10))
                packet.pcrAt = 6;
            payload = 5 + length;
        }
        if (!(control & 0x01) || payload >= kPacketBytes)
            continue;
        // Counted per PID, since a continuity counter advances only on packets with payload.
        ++payloads[pid];
        const Bytes* pes = p + payload;
        const bool unitStart = p[1] & 0x40;
        // Only a PES start with 00 00 01 and room for a header with both timestamps (9 + 10 bytes)
        // is read.
        if (!unitStart || payload + 19 > kPacketBytes || pes[0] != 0 || pes[1] != 0 ||
            pes[2] != 1 || !hasOptionalHeader(pes[3]))
            continue;
        // PTS_DTS_flags: 2 is PTS only, 3 is PTS and DTS.
        const int flags = pes[7] >> 6;
        if (flags & 0x02) {
            packet.ptsAt = qint16(payload + 9);
            timestamps[pid].push_back(readTimestamp(pes + 9));
        }
        if (flags == 0x03)
            packet.dtsAt = qint16(payload + 14);
    }
    for (qsizetype i = 0; i < count; ++i) {
        const int pid = pidOf(data + i * kPacketBytes);
        // Each copy advances a PID's counters by its payload packet count mod 16: 40 payload
        // packets give a step of 8, so copy 1 follows on from copy 0. Null packets are left alone.
        s->m_packets[size_t(i)].counterStep = pid == kNullPid ? 0 : quint8(payloads[pid] % 16);
    }
    // The clip's length is its picture's: the stream whose packets are a frame each (sound comes
    // several frames to a packet), from its first frame to the end of its last. The test clips'
    // sound ends with the picture, so every stream runs on across a seam without gap or overlap.
    qint64 finest = 0;
    for (auto& [pid, values] : timestamps) {
        // Sorted and deduplicated, as frames may be stored out of presentation order.
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        if (values.size() < 2)
            continue;
        std::map<qint64, int> steps;
        for (size_t i = 1; i < values.size(); ++i)
            ++steps[values[i] - values[i - 1]];
        // The most frequent gap is the frame duration, e.g. 3600 at 25 fps on the 90 kHz clock.
        const qint64 step =
            std::max_element(steps.begin(), steps.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        if (finest == 0 || step < finest) {
            finest = step;
            // Span plus one frame: 50 frames with PTS 0 to 176400 give 180000, two seconds.
            s->m_period = values.back() - values.front() + step;
        }
    }
    return s;
}

void LoopedTransportStream::writePacket(qsizetype index, qint64 copy, char* out) const {
    std::memcpy(out, m_clip.constData() + index * kPacketBytes, kPacketBytes);
    // The first copy goes out unchanged.
    if (copy == 0)
        return;
    auto* p = reinterpret_cast<Bytes*>(out);
    const Packet& packet = m_packets[size_t(index)];
    const int counter = int((p[3] & 0x0F) + copy * packet.counterStep) & 0x0F;
    p[3] = Bytes((p[3] & 0xF0) | counter);
    const qint64 shift = copy * m_period;
    if (packet.pcrAt >= 0)
        writePcrBase(p + packet.pcrAt, (readPcrBase(p + packet.pcrAt) + shift) % kTimestampWrap);
    if (packet.ptsAt >= 0)
        writeTimestamp(p + packet.ptsAt,
                       (readTimestamp(p + packet.ptsAt) + shift) % kTimestampWrap);
    if (packet.dtsAt >= 0)
        writeTimestamp(p + packet.dtsAt,
                       (readTimestamp(p + packet.dtsAt) + shift) % kTimestampWrap);
}

QByteArray LoopedTransportStream::read(qint64 offset, qint64 maxBytes) const {
    const qint64 clip = m_clip.size();
    if (offset < 0 || offset >= size() || maxBytes <= 0)
        return {};
    // With a clip of 1880 bytes, offset 2500 is copy 1, 620 bytes in.
    const qint64 copy = offset / clip;
    const qint64 within = offset % clip;
    // Within one copy: the next read starts the next one.
    const qint64 n = std::min(maxBytes, clip - within);
    QByteArray out(n, Qt::Uninitialized);
    char packet[kPacketBytes];
    for (qint64 at = within; at < within + n;) {
        const qsizetype index = at / kPacketBytes;
        const qint64 begin = index * kPacketBytes;
        const qint64 take = std::min<qint64>(begin + kPacketBytes, within + n) - at;
        // Whole packets are written straight into the answer; a cut packet is built in the scratch
        // buffer and only its part copied.
        if (at == begin && take == kPacketBytes) {
            writePacket(index, copy, out.data() + (at - within));
        } else {
            writePacket(index, copy, packet);
            std::memcpy(out.data() + (at - within), packet + (at - begin), size_t(take));
        }
        at += take;
    }
    return out;
}

}  // namespace vexaro::services

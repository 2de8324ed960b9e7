#pragma once

// A short MPEG-TS clip served as one long live stream. Copy k of the clip has every timestamp
// (PCR, PTS, DTS) moved on by k clip lengths and every continuity counter carried on, so a
// demuxer sees one unbroken stream across the seams: no "DTS out of order", no corrupt packets,
// no buffering at each loop, as on a real channel.

#include "loopback_http_server.h"

#include <QString>

#include <memory>
#include <vector>

namespace vexaro::services {

class LoopedTransportStream final : public loopback::BodySource {
public:
    static constexpr int kPacketBytes = 188;

    // Null when the file cannot be read or is no transport stream (whole 188-byte packets).
    static std::shared_ptr<const LoopedTransportStream> load(const QString& path, int copies);

    qint64 size() const override { return qint64(m_clip.size()) * m_copies; }
    QByteArray read(qint64 offset, qint64 maxBytes) const override;

    // How far each copy's timestamps are moved past the one before, in 90 kHz ticks: the
    // clip's length, from its first picture or sound to the end of its last.
    qint64 period90k() const { return m_period; }
    qint64 clipBytes() const { return m_clip.size(); }

private:
    struct Packet {
        quint8 counterStep = 0;  // payload packets of its PID in the clip, modulo 16
        qint16 pcrAt = -1;       // offsets in the packet; -1 when absent
        qint16 ptsAt = -1;
        qint16 dtsAt = -1;
    };

    LoopedTransportStream() = default;
    // Writes packet `index` of copy `copy` into `out` (188 bytes).
    void writePacket(qsizetype index, qint64 copy, char* out) const;

    QByteArray m_clip;
    std::vector<Packet> m_packets;
    qint64 m_period = 0;
    int m_copies = 1;
};

}  // namespace vexaro::services

#include "media/player_options.h"

#include "media/media_devices.h"
#include "media/mpv_node.h"
#include "media/player_core.h"
#include "media/secure_redirects.h"

#include <QFileInfo>

#include <atomic>
#include <cstring>

namespace vexaro::media {

namespace {

constexpr const char* kTitle = "Vexaro player";

QString trustedCaFile(const PlayerConfiguration& c) {
    return c.caFile.isEmpty() ? systemCaBundle() : c.caFile;
}

// The engine hands these to every connection the demuxer opens itself (HLS segments and keys),
// so the certificate check holds there as well as for the first request.
QString lavfOptions(const PlayerConfiguration& c, bool allowFile, bool secureOnly = false) {
    QStringList protocols = secureOnly ? secureDemuxerProtocols() : demuxerProtocols();
    if (!allowFile)
        protocols.removeAll(QStringLiteral("file"));
    QString options =
        QStringLiteral(
            "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,protocol_whitelist=[%1],"
            "tls_verify=1")
            .arg(protocols.join(QLatin1Char(',')));
    if (const QString ca = trustedCaFile(c); !ca.isEmpty())
        options += QStringLiteral(",ca_file=[%1]").arg(ca);
    return options;
}

std::atomic<bool> g_hardwareDecoding{true};

}  // namespace

QString systemCaBundle() {
    static const QString found = [] {
        for (const char* path :
             {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
              "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
            if (QFileInfo(QString::fromLatin1(path)).isReadable())
                return QString::fromLatin1(path);
        }
        return QString();
    }();
    return found;
}

StartOptions setStartOptions(mpv_handle* handle, const PlayerConfiguration& c) {
    const MpvApi& api = mpv();
    StartOptions out;
    // Without a sound card or server the engine would probe every output (their libraries
    // print each failure) and play without sound: the null output plays the same, quietly.
    const QString ao = audioOutputFor(c.audioOutput, presentMediaDevices());
    // The null output has no devices: listing them would still load every sound system's client.
    out.noSound = ao == QLatin1String("null");
    const QString buffer = QString::number(c.bufferSize);
    // Set before the engine starts, where each is a plain write: once it runs, every property
    // set is a round trip through its core, which is busy starting up then.
    const std::pair<const char*, QString> options[] = {
        {"vid", "no"},
        // Neither the engine's scripts nor its downloader hook may start a program of their own,
        // and its built-in scripts (statistics, console) would each start a script interpreter
        // that the first file waits for.
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"idle", "yes"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"audio-display", "no"},
        {"network-timeout", "5"},
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"dither", "no"},
        {"cache", "yes"},
        {"correct-downscaling", "no"},
        {"linear-downscaling", "no"},
        {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"},
        {"subs-fallback", "yes"},
        {"subs-with-matching-audio", "yes"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"title", kTitle},
        {"demuxer-max-bytes", buffer},
        {"demuxer-max-back-bytes", buffer},
        {"vo", c.videoOutput},
        {"demuxer-lavf-o", lavfOptions(c, true)},
        {"sub-ass", "no"},
        {"sub-visibility", "no"},
        {"secondary-sub-visibility", "no"},
        // libmpv trusts every certificate unless told otherwise.
        {"tls-verify", "yes"},
        {"tls-ca-file", trustedCaFile(c)},
        {"ao", ao},
    };
    for (const auto& [name, value] : options) {
        if (value.isEmpty() && std::strcmp(name, "ao") == 0)
            continue;  // the engine picks the output
        // An engine that lacks an option (older libmpv) plays without it.
        if (api.set_option_string(handle, name, value.toUtf8().constData()) < 0)
            out.skipped.append(QString::fromLatin1(name));
    }
    if (!c.userAgent.isEmpty() &&
        api.set_option_string(handle, "user-agent",
                              MediaItem::sanitizeHeaderText(c.userAgent).toUtf8().constData()) < 0)
        out.skipped.append(QStringLiteral("user-agent"));
    return out;
}

void PlayerCore::handleHook(uint64_t id, const QString& name) {
    if (name == QLatin1String("on_load")) {
        const QString path = getString("path");
        HeaderMap headers = MediaItem::registeredHeaders(path);
        // An entry the engine took out of the opened item (a playlist it could not play as a
        // stream is read as a list of addresses) is a request of that item: it carries the item's
        // agent and headers, never the engine's own.
        if (headers.isEmpty()) {
            std::lock_guard lock(mutex);
            if (path != lastOpened.address())
                headers = lastOpened.headers();
        }
        // What an https playlist lists stays on https, also when the engine reads it as a list.
        refuseInsecureEntry(*this, path);
        if (!headers.isEmpty()) {
            QStringList lines;
            for (const auto& [key, value] : headers) {
                // The playback user agent goes out as the real User-Agent header only.
                if (key.compare(QLatin1String("http-user-agent"), Qt::CaseInsensitive) == 0) {
                    if (!value.isEmpty())
                        setString("file-local-options/user-agent", value);
                    continue;
                }
                lines.append(key + QStringLiteral(": ") + value);
            }
            StringArrayNode node(lines);
            mpv().set_property(handle, "http-header-fields", MPV_FORMAT_NODE, node.node());
        }
        // A stream from the network must not reach local files (e.g. "file:" segments of a
        // playlist); a file the user opens keeps the full list. An https stream's segments, keys
        // and variant playlists stay on TLS.
        const bool secure = path.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
        if (MediaItem::isNetworkAddress(path))
            setString("file-local-options/demuxer-lavf-o",
                      lavfOptions(configuration, false, secure));
        // libavformat would follow a redirect from https to plain http and send the request, its
        // path and headers in clear; it cannot tell that one apart, so an https stream follows none.
        if (secure) {
            setString("file-local-options/stream-lavf-o", QStringLiteral("max_redirects=0"));
            // Redirects that stay on https are followed here instead, before the engine opens it.
            if (configuration.followSecureRedirects)
                followSecureRedirects(*this, path, headers);
        }
    } else if (name == QLatin1String("on_preloaded")) {
        std::lock_guard lock(mutex);
        if (attachmentsPending > 0 && !disposed) {
            heldPreload = id;
            return;  // endAttachment() lets it go on
        }
    } else if (name == QLatin1String("on_unload")) {
        StringArrayNode empty({});
        mpv().set_property(handle, "http-header-fields", MPV_FORMAT_NODE, empty.node());
        setString("start", QStringLiteral("none"));
        setString("end", QStringLiteral("none"));
    }
    mpv().hook_continue(handle, id);
}

void Player::setHardwareDecoding(bool on) { g_hardwareDecoding.store(on); }
bool Player::hardwareDecoding() { return g_hardwareDecoding.load(); }

}  // namespace vexaro::media

#include "media/player.h"

#include "media/media_devices.h"
#include "media/mpv_node.h"
#include "media/operation_queue.h"
#include "media/player_core.h"

#include <atomic>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPromise>
#include <QThread>

#include <cmath>
#include <cstring>
#include <iterator>

namespace vexaro::media {

namespace {

constexpr const char* kTitle = "Vexaro player";
constexpr uint64_t kHookReply = 1;

// Observed properties with their formats, in the order they are observed.
struct Observed {
    const char* name;
    mpv_format format;
};
constexpr Observed kObserved[] = {
    {"pause", MPV_FORMAT_FLAG},          {"time-pos", MPV_FORMAT_DOUBLE},
    {"duration", MPV_FORMAT_DOUBLE},     {"playlist", MPV_FORMAT_NODE},
    {"volume", MPV_FORMAT_DOUBLE},       {"speed", MPV_FORMAT_DOUBLE},
    {"core-idle", MPV_FORMAT_FLAG},      {"paused-for-cache", MPV_FORMAT_FLAG},
    {"demuxer-cache-time", MPV_FORMAT_DOUBLE}, {"audio-params", MPV_FORMAT_NODE},
    {"audio-bitrate", MPV_FORMAT_DOUBLE}, {"audio-device", MPV_FORMAT_NODE},
    {"audio-device-list", MPV_FORMAT_NODE}, {"video-out-params", MPV_FORMAT_NODE},
    {"track-list", MPV_FORMAT_NODE},     {"eof-reached", MPV_FORMAT_FLAG},
    {"idle-active", MPV_FORMAT_FLAG},    {"sub-text", MPV_FORMAT_NODE},
    {"secondary-sub-text", MPV_FORMAT_NODE},
};

QString trustedCaFile(const PlayerConfiguration& c) { return c.caFile.isEmpty() ? systemCaBundle() : c.caFile; }

// The engine hands these to every connection the demuxer opens itself (HLS segments and keys),
// so the certificate check holds there as well as for the first request.
QString lavfOptions(const PlayerConfiguration& c, bool allowFile) {
    QStringList protocols = demuxerProtocols();
    if (!allowFile)
        protocols.removeAll(QStringLiteral("file"));
    QString options = QStringLiteral("seg_max_retry=5,strict=experimental,allowed_extensions=ALL,protocol_whitelist=[%1],"
                                     "tls_verify=1")
                          .arg(protocols.join(QLatin1Char(',')));
    if (const QString ca = trustedCaFile(c); !ca.isEmpty())
        options += QStringLiteral(",ca_file=[%1]").arg(ca);
    return options;
}

Microseconds secondsToMicros(double seconds) {
    return Microseconds(static_cast<qint64>(std::trunc(seconds * 1e6)));
}

std::optional<int> optInt(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

std::optional<double> optDouble(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toDouble();
}

QString text(const QVariantMap& m, const char* key) { return m.value(QString::fromLatin1(key)).toString(); }

Track trackFrom(const QVariantMap& m) {
    Track t;
    t.id = QString::number(m.value(QStringLiteral("id")).toLongLong());
    t.title = text(m, "title");
    t.language = text(m, "lang");
    t.image = m.value(QStringLiteral("image")).toBool();
    t.albumart = m.value(QStringLiteral("albumart")).toBool();
    t.codec = text(m, "codec");
    t.decoder = text(m, "decoder-desc");
    t.w = optInt(m, "demux-w");
    t.h = optInt(m, "demux-h");
    t.channelscount = optInt(m, "demux-channel-count");
    t.channels = text(m, "demux-channels");
    t.samplerate = optInt(m, "demux-samplerate");
    t.fps = optDouble(m, "demux-fps");
    t.bitrate = optInt(m, "demux-bitrate");
    t.rotate = optInt(m, "demux-rotation");
    t.par = optDouble(m, "demux-par");
    t.audiochannels = text(m, "audio-channels");
    return t;
}

VideoParams videoParamsFrom(const QVariantMap& m) {
    VideoParams p;
    p.pixelformat = text(m, "pixelformat");
    p.hwPixelformat = text(m, "hw-pixelformat");
    p.w = optInt(m, "w");
    p.h = optInt(m, "h");
    p.dw = optInt(m, "dw");
    p.dh = optInt(m, "dh");
    p.aspect = optDouble(m, "aspect");
    p.par = optDouble(m, "par");
    p.colormatrix = text(m, "colormatrix");
    p.colorlevels = text(m, "colorlevels");
    p.primaries = text(m, "primaries");
    p.gamma = text(m, "gamma");
    p.sigPeak = optDouble(m, "sig-peak");
    p.light = text(m, "light");
    p.chromaLocation = text(m, "chroma-location");
    p.rotate = optInt(m, "rotate");
    p.stereoIn = text(m, "stereo-in");
    p.averageBpp = optInt(m, "average-bpp");
    p.alpha = text(m, "alpha");
    return p;
}

AudioParams audioParamsFrom(const QVariantMap& m) {
    AudioParams p;
    p.format = text(m, "format");
    p.sampleRate = optInt(m, "samplerate");
    p.channels = text(m, "channels");
    p.channelCount = optInt(m, "channel-count");
    p.hrChannels = text(m, "hr-channels");
    return p;
}

// Back to the initial state, keeping what outlives one stream.
void resetForStop(PlayerState& s) {
    PlayerState fresh;
    fresh.playlist = s.playlist;
    fresh.volume = s.volume;
    fresh.rate = s.rate;
    fresh.playlistMode = s.playlistMode;
    fresh.audioDevice = s.audioDevice;
    fresh.audioDevices = s.audioDevices;
    s = std::move(fresh);
}

}  // namespace

QString systemCaBundle() {
    static const QString found = [] {
        for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                 "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
            if (QFileInfo(QString::fromLatin1(path)).isReadable())
                return QString::fromLatin1(path);
        }
        return QString();
    }();
    return found;
}

// ---- PlayerCore ----

void PlayerCore::post(std::function<void(Player&)> fn) {
    std::lock_guard lock(mutex);
    if (!receiver)
        return;
    Player* target = receiver;
    // Queued on the player: dropped by Qt if the player is deleted before it runs.
    QMetaObject::invokeMethod(target, [target, fn = std::move(fn)] { fn(*target); }, Qt::QueuedConnection);
}

MediaStatus PlayerCore::waitUsable() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return disposed || failed || ready; });
    if (disposed)
        return MediaStatus::Disposed();
    if (failed)
        return MediaStatus::EngineError(QStringLiteral("The media engine could not be started"));
    return MediaStatus::Ok();
}

int PlayerCore::command(const QString& text) { return mpv().command_string(handle, text.toUtf8().constData()); }

void PlayerCore::cyclePause() {
    command(QStringLiteral("cycle pause"));
    const bool paused = getFlag("pause");
    std::lock_guard lock(mutex);
    enginePaused = paused;
}

int PlayerCore::command(const QStringList& args) {
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes)
        argv.push_back(b.constData());
    argv.push_back(nullptr);
    return mpv().command(handle, argv.data());
}

int PlayerCore::setString(const char* name, const QString& value) {
    return mpv().set_property_string(handle, name, value.toUtf8().constData());
}

bool PlayerCore::getFlag(const char* name) {
    int flag = 0;
    mpv().get_property(handle, name, MPV_FORMAT_FLAG, &flag);
    return flag != 0;
}

QString PlayerCore::getString(const char* name) {
    char* value = mpv().get_property_string(handle, name);
    if (!value)
        return {};
    QString out = QString::fromUtf8(value);
    mpv().free(value);
    return out;
}

QVariant PlayerCore::getNode(const char* name) {
    mpv_node node{};
    if (mpv().get_property(handle, name, MPV_FORMAT_NODE, &node) < 0)
        return {};
    QVariant v = nodeToVariant(node);
    mpv().free_node_contents(&node);
    return v;
}

void PlayerCore::handleHook(uint64_t id, const QString& name) {
    if (name == QLatin1String("on_load")) {
        const QString path = getString("path");
        const HeaderMap headers = MediaItem::registeredHeaders(path);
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
        // playlist); a file the user opens keeps the full list.
        if (MediaItem::isNetworkAddress(path))
            setString("file-local-options/demuxer-lavf-o", lavfOptions(configuration, false));
        // libavformat would follow a redirect from https to plain http and send the request, its
        // path and headers in clear; it cannot tell that one apart, so an https stream follows none.
        if (path.startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
            setString("file-local-options/stream-lavf-o", QStringLiteral("max_redirects=0"));
    } else if (name == QLatin1String("on_unload")) {
        StringArrayNode empty({});
        mpv().set_property(handle, "http-header-fields", MPV_FORMAT_NODE, empty.node());
        setString("start", QStringLiteral("none"));
        setString("end", QStringLiteral("none"));
    }
    mpv().hook_continue(handle, id);
}

void PlayerCore::eventLoop() {
    constexpr std::size_t kBatch = 256;
    std::vector<MediaEvent> batch;
    bool end = false;
    while (!end && !stopEvents.load()) {
        // Waits for one event, then takes whatever else the engine has ready without waiting.
        const bool first = batch.empty();
        mpv_event* e = mpv().wait_event(handle, first ? -1 : 0);
        end = stopEvents.load() || e->event_id == MPV_EVENT_SHUTDOWN;
        if (!end && e->event_id == MPV_EVENT_HOOK) {
            // Handled here so the engine is held only as long as setting the headers takes.
            auto* hook = static_cast<mpv_event_hook*>(e->data);
            handleHook(hook->id, QString::fromUtf8(hook->name));
        } else if (!end && e->event_id != MPV_EVENT_NONE) {
            MediaEvent& ev = batch.emplace_back();
            ev.id = e->event_id;
            ev.error = e->error;
            if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
                auto* p = static_cast<mpv_event_property*>(e->data);
                ev.name = QString::fromUtf8(p->name);
                ev.value = propertyToVariant(p->format, p->format == MPV_FORMAT_NONE ? nullptr : p->data);
            } else if (e->event_id == MPV_EVENT_LOG_MESSAGE) {
                auto* m = static_cast<mpv_event_log_message*>(e->data);
                ev.prefix = QString::fromUtf8(m->prefix);
                ev.level = QString::fromUtf8(m->level);
                ev.text = QString::fromUtf8(m->text).trimmed();
            }
            if (batch.size() < kBatch)
                continue;
        } else if (!end && first) {
            continue;  // a wake-up without an event
        }
        if (!batch.empty() && !deliver(batch))
            break;
    }
}

bool PlayerCore::deliver(std::vector<MediaEvent>& batch) {
    std::lock_guard lock(mutex);
    if (!receiver)
        return false;
    if (inbox.empty())
        inbox.swap(batch);
    else
        std::move(batch.begin(), batch.end(), std::back_inserter(inbox));
    batch.clear();
    if (!drainQueued.exchange(true)) {
        // Queued on the player: dropped by Qt if the player is deleted before it runs.
        Player* target = receiver;
        QMetaObject::invokeMethod(target, [target] { target->drainEvents(); }, Qt::QueuedConnection);
    }
    return true;
}

void PlayerCore::stopEventThread() {
    stopEvents = true;
    if (handle)
        mpv().wakeup(handle);
}

void PlayerCore::terminateLater() {
    if (terminateScheduled.exchange(true))
        return;
    stopEventThread();
    if (events.joinable())
        events.join();
    mpv_handle* h = handle;
    if (!h)
        return;
    OperationQueue::runDetached([h] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        mpv().terminate_destroy(h);
    });
}

// ---- Player ----

Player::Player(PlayerConfiguration configuration, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)),
      m_core(std::make_shared<PlayerCore>(m_configuration)) {
    m_core->receiver = this;
    auto core = m_core;
    OperationQueue::instance().enqueue([core] {
        auto fail = [&core] {
            std::lock_guard lock(core->mutex);
            core->failed = true;
            core->cv.notify_all();
        };
        {
            std::lock_guard lock(core->mutex);
            if (core->disposed)
                return;
        }
        if (!mediaEngineLoaded())
            return fail();
        const MpvApi& api = mpv();
        mpv_handle* h = api.create();
        if (!h)
            return fail();
        api.set_option_string(h, "vid", "no");
        // Neither the engine's scripts nor its downloader hook may start a program of their own.
        api.set_option_string(h, "load-scripts", "no");
        api.set_option_string(h, "ytdl", "no");
        // Without a sound card or server the engine would probe every output (their libraries
        // print each failure) and play without sound: the null output plays the same, quietly.
        const QString ao = audioOutputFor(core->configuration.audioOutput, presentMediaDevices());
        const bool noSound = core->configuration.audioOutput.isEmpty() && ao == QLatin1String("null");
        if (!ao.isEmpty())
            api.set_option_string(h, "ao", ao.toUtf8().constData());
        if (api.initialize(h) < 0) {
            api.terminate_destroy(h);
            return fail();
        }
        core->handle = h;
        core->events = std::thread([core] { core->eventLoop(); });

        const PlayerConfiguration& c = core->configuration;
        const QString buffer = QString::number(c.bufferSize);
        const std::pair<const char*, QString> properties[] = {
            {"idle", "yes"}, {"pause", "yes"}, {"keep-open", "yes"}, {"audio-display", "no"},
            {"network-timeout", "5"}, {"scale", "bilinear"}, {"dscale", "bilinear"}, {"dither", "no"},
            {"cache", "yes"}, {"correct-downscaling", "no"}, {"linear-downscaling", "no"},
            {"sigmoid-upscaling", "no"}, {"hdr-compute-peak", "no"}, {"subs-fallback", "yes"},
            {"subs-with-matching-audio", "yes"}, {"osc", "no"}, {"osd-level", "0"}, {"title", kTitle},
            {"demuxer-max-bytes", buffer}, {"demuxer-max-back-bytes", buffer}, {"vo", c.videoOutput},
            {"demuxer-lavf-o", lavfOptions(c, true)}, {"sub-ass", "no"}, {"sub-visibility", "no"},
            {"secondary-sub-visibility", "no"},
            // libmpv trusts every certificate unless told otherwise.
            {"tls-verify", "yes"}, {"tls-ca-file", trustedCaFile(c)},
        };
        QStringList skipped;
        for (const auto& [name, value] : properties) {
            // An engine that lacks a property (older libmpv) plays without it.
            if (core->setString(name, value) < 0)
                skipped.append(QString::fromLatin1(name));
        }
        if (!c.userAgent.isEmpty() && core->setString("user-agent", MediaItem::sanitizeHeaderText(c.userAgent)) < 0)
            skipped.append(QStringLiteral("user-agent"));
        for (const Observed& o : kObserved) {
            // Listing the devices would probe every sound system the machine does not have.
            if (noSound && std::strcmp(o.name, "audio-device-list") == 0)
                continue;
            api.observe_property(h, 0, o.name, o.format);
        }
        api.request_log_messages(h, c.logLevel.toUtf8().constData());
        api.hook_add(h, kHookReply, "on_load", 0);
        api.hook_add(h, kHookReply, "on_unload", 0);
        {
            std::lock_guard lock(core->mutex);
            core->skipped = skipped;
        }
        core->post([](Player& p) { p.creationFinished(); });
    });
}

Player::~Player() {
    {
        std::lock_guard lock(m_core->mutex);
        m_core->disposed = true;
        m_core->receiver = nullptr;
        m_core->cv.notify_all();
    }
    emit surfaceReleaseRequested();
    m_core->stopEventThread();
    auto core = m_core;
    OperationQueue::instance().enqueue([core] { core->terminateLater(); });
}

void Player::creationFinished() {
    m_creationFinished = true;
    if (m_sawIdle) {
        std::lock_guard lock(m_core->mutex);
        m_core->ready = true;
        m_core->cv.notify_all();
    }
    if (m_sawIdle)
        emit ready();
}

PlayerState Player::state() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->state;
}

bool Player::isDisposed() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->disposed;
}

QStringList Player::skippedProperties() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->skipped;
}

QFuture<MediaStatus> Player::enqueue(std::function<MediaStatus(PlayerCore&)> body) {
    auto promise = std::make_shared<QPromise<MediaStatus>>();
    QFuture<MediaStatus> future = promise->future();
    promise->start();
    auto core = m_core;
    OperationQueue::instance().enqueue([core, promise, body = std::move(body)] {
        MediaStatus s = core->waitUsable();
        if (s.ok())
            s = body(*core);
        core->post([](Player& p) { p.publish(); });
        promise->addResult(s);
        promise->finish();
    });
    return future;
}

namespace {

// The toggle that play(), pause() and playOrPause() share: playOrPause() flips playing (no
// `wantPlaying`); play() and pause() pass the value they have already set. The engine's pause is
// then brought to the opposite of it. The wanted value is not read back from the state: a file
// start handled on the GUI thread meanwhile may have rewritten it. And libmpv 0.35 does not pause
// at the end of a kept-open file, so a blind toggle there would pause the restarted item.
void togglePause(PlayerCore& c, std::optional<bool> wantPlaying = std::nullopt) {
    bool completed, playing;
    {
        std::lock_guard lock(c.mutex);
        if (!wantPlaying)
            c.state.playing = !c.state.playing;
        c.playingAllowed = true;
        c.bufferingAllowed = false;
        completed = c.state.completed;
        playing = wantPlaying.value_or(c.state.playing);
    }
    if (completed) {
        c.command(QStringLiteral("seek 0 absolute"));
        int64_t pos = 0;
        mpv().set_property(c.handle, "playlist-pos", MPV_FORMAT_INT64, &pos);
        std::lock_guard lock(c.mutex);
        c.state.completed = false;
    }
    if (c.getFlag("pause") == playing)
        c.cyclePause();
    // Events handled meanwhile predate the toggle (a file start may have set playing from the
    // engine's earlier pause), and the engine reports nothing when its pause ends where it began.
    std::lock_guard lock(c.mutex);
    c.state.playing = playing;
}

}  // namespace

QFuture<MediaStatus> Player::open(const MediaItem& item) {
    return enqueue([item](PlayerCore& c) {
        {
            std::lock_guard lock(c.mutex);
            c.state.playlist = PlaylistState{{item}, 0};
            c.lastOpened = item;
            c.playingAllowed = false;
            c.bufferingAllowed = false;
        }
        c.command(QStringLiteral("stop"));
        c.command(QStringLiteral("playlist-clear"));
        c.command(QStringLiteral("playlist-play-index none"));
        {
            std::lock_guard lock(c.mutex);
            resetForStop(c.state);
        }
        c.post([](Player& p) { p.publish(); });
        if (!c.getFlag("pause"))
            c.cyclePause();
        const int rc = c.command(QStringList{QStringLiteral("loadfile"), item.address(), QStringLiteral("append")});
        {
            std::lock_guard lock(c.mutex);
            c.playingAllowed = true;
        }
        if (c.getFlag("pause"))
            c.cyclePause();
        {
            std::lock_guard lock(c.mutex);
            c.state.playing = true;
        }
        int64_t pos = 0;
        mpv().set_property(c.handle, "playlist-pos", MPV_FORMAT_INT64, &pos);
        return rc < 0 ? MediaStatus::EngineError(QString::fromUtf8(mpv().error_string(rc))) : MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::play() {
    return enqueue([](PlayerCore& c) {
        {
            std::lock_guard lock(c.mutex);
            c.state.playing = true;
        }
        if (c.getFlag("pause"))
            togglePause(c, true);
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::pause() {
    return enqueue([](PlayerCore& c) {
        {
            std::lock_guard lock(c.mutex);
            c.state.playing = false;
        }
        if (!c.getFlag("pause"))
            togglePause(c, false);
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::playOrPause() {
    return enqueue([](PlayerCore& c) {
        togglePause(c);
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::seek(Microseconds position) {
    return enqueue([position](PlayerCore& c) {
        const QString cmd = QStringLiteral("seek %1 absolute").arg(double(position.count()) / 1e6, 0, 'f', 4);
        // The engine command goes out from a worker of its own while the lock is held.
        std::thread seeker([&c, cmd] { c.command(cmd); });
        seeker.join();
        std::lock_guard lock(c.mutex);
        c.state.completed = false;
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::setVolume(double volume) {
    return enqueue([volume](PlayerCore& c) {
        if (c.getFlag("mute"))
            c.command(QStringLiteral("cycle mute"));
        double v = volume;
        mpv().set_property(c.handle, "volume", MPV_FORMAT_DOUBLE, &v);
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::setRate(double rate) {
    return enqueue([rate](PlayerCore& c) {
        if (!(rate > 0))
            return MediaStatus::InvalidArgument(QStringLiteral("Must be greater than 0.0"));
        {
            std::lock_guard lock(c.mutex);
            c.state.rate = rate;
        }
        double r = rate;
        mpv().set_property(c.handle, "speed", MPV_FORMAT_DOUBLE, &r);
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::setAudioTrack(const Track& track) {
    return enqueue([track](PlayerCore& c) {
        c.setString("aid", track.id);
        std::lock_guard lock(c.mutex);
        c.state.track.audio = track;
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::setSubtitleTrack(const Track& track) {
    return enqueue([track](PlayerCore& c) {
        {
            std::lock_guard lock(c.mutex);
            c.state.subtitle[0].clear();
            c.state.subtitle[1].clear();
        }
        c.setString("sid", track.id);
        std::lock_guard lock(c.mutex);
        c.state.track.subtitle = track;
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::setPlaylistMode(PlaylistMode mode) {
    return enqueue([mode](PlayerCore& c) {
        c.setString("loop-file", mode == PlaylistMode::single ? QStringLiteral("yes") : QStringLiteral("no"));
        c.setString("loop-playlist", mode == PlaylistMode::loop ? QStringLiteral("yes") : QStringLiteral("no"));
        std::lock_guard lock(c.mutex);
        c.state.playlistMode = mode;
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::dispose() {
    return enqueue([](PlayerCore& c) {
        {
            std::lock_guard lock(c.mutex);
            c.state.playing = false;
        }
        if (!c.getFlag("pause"))
            togglePause(c, false);
        c.setString("vid", QStringLiteral("no"));
        c.setString("aid", QStringLiteral("no"));
        c.setString("sid", QStringLiteral("no"));
        {
            std::lock_guard lock(c.mutex);
            c.disposed = true;
            c.cv.notify_all();
        }
        c.stopEventThread();
        if (c.events.joinable())
            c.events.join();
        c.post([](Player& p) {
            p.publish();
            p.m_streamsClosed = true;
            emit p.surfaceReleaseRequested();
            emit p.disposed();
            // After the surfaces are gone: a render context must not outlive its handle.
            auto core = p.m_core;
            OperationQueue::instance().enqueue([core] { core->terminateLater(); });
        });
        return MediaStatus::Ok();
    });
}

QFuture<QString> Player::propertyText(const QString& name) {
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    auto core = m_core;
    OperationQueue::instance().enqueue([core, promise, name] {
        if (core->waitUsable().ok())
            promise->addResult(core->getString(name.toUtf8().constData()));
        else
            promise->addResult(QString());
        promise->finish();
    });
    return future;
}

namespace {
std::atomic<bool> g_hardwareDecoding{true};
}  // namespace

void Player::setHardwareDecoding(bool on) { g_hardwareDecoding.store(on); }
bool Player::hardwareDecoding() { return g_hardwareDecoding.load(); }

// The one FIFO worker already runs every later operation after the attachment; an operation
// queued before it must not wait for it, or the worker would wait on itself.
QFuture<MediaStatus> Player::attachRenderer(std::function<MediaStatus(mpv_handle*)> create) {
    auto promise = std::make_shared<QPromise<MediaStatus>>();
    QFuture<MediaStatus> future = promise->future();
    promise->start();
    auto core = m_core;
    OperationQueue::instance().enqueue([core, promise, create = std::move(create)] {
        MediaStatus s = core->waitUsable();
        if (s.ok()) {
            bool h264 = false;
            for (const QVariant& d : core->getNode("decoder-list").toList())
                h264 = h264 || d.toMap().value(QStringLiteral("codec")).toString() == QLatin1String("h264");
            if (!h264)
                s = MediaStatus::Unsupported(QStringLiteral("Unsupported platform: no h264 decoder"));
        }
        // "auto" on a machine without a GPU device only probes decoders that are not there, and
        // the surface would load every decoder interop (CUDA's prints its failure): not needed
        // when nothing is decoded in hardware.
        const QString hwdec = hardwareDecoderFor(g_hardwareDecoding.load(), presentMediaDevices());
        if (s.ok()) {
            core->setString("gpu-hwdec-interop", hwdec == QLatin1String("no") ? QStringLiteral("no") : QStringLiteral("auto"));
            s = create(core->handle);
        }
        if (s.ok()) {
            core->setString("vo", QStringLiteral("libmpv"));
            core->setString("hwdec", hwdec);
            core->setString("vid", QStringLiteral("auto"));
        }
        promise->addResult(s);
        promise->finish();
    });
    return future;
}

void Player::drainEvents() {
    std::vector<MediaEvent> batch;
    {
        std::lock_guard lock(m_core->mutex);
        // Cleared with the inbox taken: an event that comes after it queues the next drain.
        m_core->drainQueued = false;
        batch.swap(m_core->inbox);
    }
    bool dirty = false;
    for (const MediaEvent& ev : batch) {
        // What a listener hears next (a message, an error, ready) comes after the changes
        // of the events before it, as if each event had been handled on its own.
        const bool speaks = ev.id == MPV_EVENT_LOG_MESSAGE || ev.error < 0;
        if (speaks && dirty) {
            publish();
            dirty = false;
        }
        const bool becameReady = handleEvent(ev);
        dirty = true;
        if (becameReady) {
            publish();
            dirty = false;
            emit ready();
        }
    }
    if (dirty)
        publish();
}

bool Player::handleEvent(const MediaEvent& ev) {
    PlayerCore& c = *m_core;
    bool becameReady = false;
    {
        std::lock_guard lock(c.mutex);
        PlayerState& s = c.state;
        const bool gated = !c.ready;
        const QString& n = ev.name;
        const QVariant& v = ev.value;
        if (c.disposed) {
            // Nothing changes once disposed.
        } else if (ev.id == MPV_EVENT_PROPERTY_CHANGE && n == QLatin1String("idle-active")) {
            if (!m_sawIdle) {
                m_sawIdle = true;
                becameReady = m_creationFinished;
                c.ready = c.ready || becameReady;
                c.cv.notify_all();
            }
        } else if (ev.id == MPV_EVENT_PROPERTY_CHANGE && n == QLatin1String("audio-device")) {
            s.audioDevice.name = v.toString().isEmpty() ? QStringLiteral("auto") : v.toString();
        } else if (ev.id == MPV_EVENT_PROPERTY_CHANGE && n == QLatin1String("audio-device-list")) {
            if (v.isValid()) {
                s.audioDevices.clear();
                for (const QVariant& d : v.toList())
                    s.audioDevices.append({text(d.toMap(), "name"), text(d.toMap(), "description")});
            }
        } else if (gated) {
            // Before the player is ready only the reports above count.
        } else if (ev.id == MPV_EVENT_START_FILE) {
            if (c.playingAllowed) {
                s.playing = !c.enginePaused;
                s.completed = false;
            }
            s.buffering = true;
        } else if (ev.id == MPV_EVENT_LOG_MESSAGE) {
            emit logMessage(ev.prefix, ev.level, ev.text);
            static const QStringList kErrorModules = {"file", "ffmpeg", "vd", "ad", "cplayer", "stream"};
            if (ev.level == QLatin1String("error") && kErrorModules.contains(ev.prefix) &&
                (ev.prefix != QLatin1String("ffmpeg") || ev.text.startsWith(QLatin1String("tcp:"))))
                emit error(ev.text);
        } else if (ev.id == MPV_EVENT_PROPERTY_CHANGE) {
            if (n == QLatin1String("pause")) {
                if (v.isValid())
                    c.enginePaused = v.toBool();
                if (c.playingAllowed && v.isValid())
                    s.playing = !v.toBool();
            } else if (n == QLatin1String("core-idle")) {
                if (v.isValid()) {
                    if (!v.toBool())
                        s.buffering = false;
                    else if (c.bufferingAllowed && !s.completed)  // idle at the end is not buffering
                        s.buffering = true;
                    c.bufferingAllowed = true;
                }
            } else if (n == QLatin1String("paused-for-cache")) {
                if (v.isValid())
                    s.buffering = v.toBool();
            } else if (n == QLatin1String("demuxer-cache-time")) {
                // Unavailable (no file) counts as 0, so a stopped stream's values do not linger.
                s.buffer = secondsToMicros(v.toDouble());
            } else if (n == QLatin1String("time-pos")) {
                s.position = secondsToMicros(v.toDouble());
            } else if (n == QLatin1String("duration")) {
                s.duration = secondsToMicros(v.toDouble());
            } else if (n == QLatin1String("playlist")) {
                PlaylistState list;
                int playing = -1;
                const QVariantList entries = v.toList();
                for (int i = 0; i < entries.size(); ++i) {
                    const QVariantMap e = entries[i].toMap();
                    list.medias.append(MediaItem(text(e, "filename")));
                    if (e.value(QStringLiteral("playing")).toBool())
                        playing = i;
                }
                if (playing >= 0) {
                    list.index = playing;
                    s.playlist = list;
                }
            } else if (n == QLatin1String("volume")) {
                if (v.isValid())
                    s.volume = v.toDouble();
            } else if (n == QLatin1String("track-list")) {
                Tracks t;
                for (const QVariant& entry : v.toList()) {
                    const QVariantMap m = entry.toMap();
                    const QString type = text(m, "type");
                    if (type == QLatin1String("video"))
                        t.video.append(trackFrom(m));
                    else if (type == QLatin1String("audio"))
                        t.audio.append(trackFrom(m));
                    else if (type == QLatin1String("sub"))
                        t.subtitle.append(trackFrom(m));
                }
                s.tracks = t;
            } else if (n == QLatin1String("sub-text")) {
                s.subtitle[0] = v.toString();
            } else if (n == QLatin1String("secondary-sub-text")) {
                s.subtitle[1] = v.toString();
            } else if (n == QLatin1String("eof-reached")) {
                if (v.toBool()) {
                    if (c.playingAllowed) {
                        s.playing = false;
                        s.completed = true;
                    }
                    s.buffering = false;
                    s.tracks = Tracks{};
                    s.track = CurrentTracks{};
                }
            } else if (n == QLatin1String("video-out-params")) {
                s.videoParams = videoParamsFrom(v.toMap());
                const int rotate = s.videoParams.rotate.value_or(0);
                const bool swap = rotate != 0 && rotate != 180;
                s.width = swap ? s.videoParams.dh : s.videoParams.dw;
                s.height = swap ? s.videoParams.dw : s.videoParams.dh;
            } else if (n == QLatin1String("audio-params")) {
                s.audioParams = audioParamsFrom(v.toMap());
            } else if (n == QLatin1String("audio-bitrate")) {
                s.audioBitrate = v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
            }
        }
    }
    if (ev.error < 0 && mediaEngineLoaded())
        emit error(QString::fromUtf8(mpv().error_string(ev.error)));
    return becameReady;
}

void Player::publish() {
    if (m_streamsClosed)
        return;
    PlayerState s = state();
    PlayerState& p = m_published;
    // Each stream delivers a value only when it differs from the one it delivered before.
    auto changed = [](auto& old, const auto& now) {
        if (old == now)
            return false;
        old = now;
        return true;
    };
    if (changed(p.playlist, s.playlist)) emit playlistChanged(p.playlist);
    if (changed(p.playing, s.playing)) emit playingChanged(p.playing);
    if (changed(p.completed, s.completed)) emit completedChanged(p.completed);
    if (changed(p.position, s.position)) emit positionChanged(p.position);
    if (changed(p.duration, s.duration)) emit durationChanged(p.duration);
    if (changed(p.volume, s.volume)) emit volumeChanged(p.volume);
    if (changed(p.rate, s.rate)) emit rateChanged(p.rate);
    if (changed(p.pitch, s.pitch)) emit pitchChanged(p.pitch);
    if (changed(p.buffering, s.buffering)) emit bufferingChanged(p.buffering);
    if (changed(p.buffer, s.buffer)) emit bufferChanged(p.buffer);
    if (changed(p.playlistMode, s.playlistMode)) emit playlistModeChanged(p.playlistMode);
    if (changed(p.audioParams, s.audioParams)) emit audioParamsChanged(p.audioParams);
    if (changed(p.videoParams, s.videoParams)) emit videoParamsChanged(p.videoParams);
    if (changed(p.audioBitrate, s.audioBitrate)) emit audioBitrateChanged(p.audioBitrate);
    if (changed(p.audioDevice, s.audioDevice)) emit audioDeviceChanged(p.audioDevice);
    if (changed(p.audioDevices, s.audioDevices)) emit audioDevicesChanged(p.audioDevices);
    if (changed(p.track, s.track)) emit trackChanged(p.track);
    if (changed(p.tracks, s.tracks)) emit tracksChanged(p.tracks);
    if (changed(p.width, s.width)) emit widthChanged(p.width);
    if (changed(p.height, s.height)) emit heightChanged(p.height);
    if (p.subtitle[0] != s.subtitle[0] || p.subtitle[1] != s.subtitle[1]) {
        p.subtitle[0] = s.subtitle[0];
        p.subtitle[1] = s.subtitle[1];
        emit subtitleChanged({p.subtitle[0], p.subtitle[1]});
    }
}

}  // namespace vexaro::media

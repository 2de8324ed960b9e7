// The player's creation and end, its state and what it publishes. Its operations, the engine's
// events and options are in player_operations.cpp, player_events.cpp and player_options.cpp.

#include "media/player.h"

#include "media/operation_queue.h"
#include "media/player_core.h"
#include "media/player_events.h"
#include "media/player_options.h"
#include "shared/config/app_teardown.h"

#include <QPromise>

namespace vexaro::media {

namespace {

// The players already gone have their event threads joined by the jobs their ends queued; those
// threads ran network managers for redirect checks, so they end before the application object.
void endPlayerThreads() { OperationQueue::instance().finishQueued(std::chrono::seconds(10)); }

// FFmpeg has one log callback per process, and libmpv gives it to the first engine instance that
// starts. When that instance ends while others play, FFmpeg's lines go to stderr: its own errors
// and warnings, and any line on its way at that moment, down to the MPEG-TS demuxer's trace
// ("PAT:"). An idle instance started before the first player and kept for the process's life
// holds the callback, and its log, which nothing reads, takes FFmpeg's lines.
void holdFfmpegLog() {
    static mpv_handle* const holder = [] {
        const MpvApi& api = mpv();
        mpv_handle* h = api.create();
        if (!h)
            return h;
        // Nothing to play: no scripts, no window, no sound.
        for (const auto& [name, value] : {std::pair{"load-scripts", "no"},
                                          {"ytdl", "no"},
                                          {"load-stats-overlay", "no"},
                                          {"load-osd-console", "no"},
                                          {"load-auto-profiles", "no"},
                                          {"osc", "no"},
                                          {"idle", "yes"},
                                          {"vo", "null"},
                                          {"ao", "null"},
                                          {"vid", "no"},
                                          {"aid", "no"}})
            api.set_option_string(h, name, value);
        if (api.initialize(h) < 0) {
            api.terminate_destroy(h);
            return static_cast<mpv_handle*>(nullptr);
        }
        return h;
    }();
    (void)holder;
}

}  // namespace

Player::Player(PlayerConfiguration configuration, QObject* parent)
    : QObject(parent),
      m_configuration(std::move(configuration)),
      m_core(std::make_shared<PlayerCore>(m_configuration)) {
    AppTeardown::add(&endPlayerThreads);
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
        // The engine may still be loading in the background: the first player waits for it.
        if (!waitForMediaEngine())
            return fail();
        holdFfmpegLog();
        const MpvApi& api = mpv();
        mpv_handle* h = api.create();
        if (!h)
            return fail();
        const StartOptions options = setStartOptions(h, core->configuration);
        if (api.initialize(h) < 0) {
            api.terminate_destroy(h);
            return fail();
        }
        core->handle = h;
        core->events = std::thread([core] { core->eventLoop(); });

        observeEngine(h, core->configuration, options.noSound);
        {
            std::lock_guard lock(core->mutex);
            core->skipped = options.skipped;
            core->created = true;
            core->ready = core->idleSeen;
            core->cv.notify_all();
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
    if (changed(p.playlist, s.playlist))
        emit playlistChanged(p.playlist);
    if (changed(p.playing, s.playing))
        emit playingChanged(p.playing);
    if (changed(p.completed, s.completed))
        emit completedChanged(p.completed);
    if (changed(p.position, s.position))
        emit positionChanged(p.position);
    if (changed(p.duration, s.duration))
        emit durationChanged(p.duration);
    if (changed(p.volume, s.volume))
        emit volumeChanged(p.volume);
    if (changed(p.rate, s.rate))
        emit rateChanged(p.rate);
    if (changed(p.pitch, s.pitch))
        emit pitchChanged(p.pitch);
    if (changed(p.buffering, s.buffering))
        emit bufferingChanged(p.buffering);
    if (changed(p.buffer, s.buffer))
        emit bufferChanged(p.buffer);
    if (changed(p.playlistMode, s.playlistMode))
        emit playlistModeChanged(p.playlistMode);
    if (changed(p.audioParams, s.audioParams))
        emit audioParamsChanged(p.audioParams);
    if (changed(p.videoParams, s.videoParams))
        emit videoParamsChanged(p.videoParams);
    if (changed(p.audioBitrate, s.audioBitrate))
        emit audioBitrateChanged(p.audioBitrate);
    if (changed(p.audioDevice, s.audioDevice))
        emit audioDeviceChanged(p.audioDevice);
    if (changed(p.audioDevices, s.audioDevices))
        emit audioDevicesChanged(p.audioDevices);
    if (changed(p.track, s.track))
        emit trackChanged(p.track);
    if (changed(p.tracks, s.tracks))
        emit tracksChanged(p.tracks);
    if (changed(p.width, s.width))
        emit widthChanged(p.width);
    if (changed(p.height, s.height))
        emit heightChanged(p.height);
    if (p.subtitle[0] != s.subtitle[0] || p.subtitle[1] != s.subtitle[1]) {
        p.subtitle[0] = s.subtitle[0];
        p.subtitle[1] = s.subtitle[1];
        emit subtitleChanged({p.subtitle[0], p.subtitle[1]});
    }
}

}  // namespace vexaro::media

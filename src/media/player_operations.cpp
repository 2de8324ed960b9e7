// The player's operations: each runs on the operation worker, in turn, through Player::enqueue.

#include "media/player.h"

#include "media/media_devices.h"
#include "media/operation_queue.h"
#include "media/player_core.h"

#include <QPromise>

#include <atomic>
#include <limits>
#include <thread>

namespace vexaro::media {

namespace {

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

// What pause() and dispose() start with: not playing, and the engine paused unless it is already.
void pauseNow(PlayerCore& c) {
    {
        std::lock_guard lock(c.mutex);
        c.state.playing = false;
    }
    if (!c.getFlag("pause"))
        togglePause(c, false);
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
            // Until the engine names the new entry, every report is the old stream's.
            c.openedEntry = std::numeric_limits<int64_t>::max();
            c.loadFailed = false;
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
        const int rc = c.command(
            QStringList{QStringLiteral("loadfile"), item.address(), QStringLiteral("append")});
        // The cleared playlist holds only the new entry; it starts below, so no report of it
        // comes before its id is known.
        int64_t entry = 0;
        if (mpv().get_property(c.handle, "playlist/0/id", MPV_FORMAT_INT64, &entry) < 0)
            entry = 0;
        {
            std::lock_guard lock(c.mutex);
            c.openedEntry = entry;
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
        return rc < 0 ? MediaStatus::EngineError(QString::fromUtf8(mpv().error_string(rc)))
                      : MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::play() {
    return enqueue([](PlayerCore& c) {
        {
            std::lock_guard lock(c.mutex);
            // Nothing is loaded to play: only a new open plays.
            if (c.loadFailed)
                return MediaStatus::Ok();
            c.state.playing = true;
        }
        if (c.getFlag("pause"))
            togglePause(c, true);
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::pause() {
    return enqueue([](PlayerCore& c) {
        pauseNow(c);
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::playOrPause() {
    return enqueue([](PlayerCore& c) {
        {
            std::lock_guard lock(c.mutex);
            if (c.loadFailed)
                return MediaStatus::Ok();
        }
        togglePause(c);
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::seek(Microseconds position) {
    return enqueue([position](PlayerCore& c) {
        const QString cmd =
            QStringLiteral("seek %1 absolute").arg(double(position.count()) / 1e6, 0, 'f', 4);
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
        c.setString("loop-file",
                    mode == PlaylistMode::single ? QStringLiteral("yes") : QStringLiteral("no"));
        c.setString("loop-playlist",
                    mode == PlaylistMode::loop ? QStringLiteral("yes") : QStringLiteral("no"));
        std::lock_guard lock(c.mutex);
        c.state.playlistMode = mode;
        return MediaStatus::Ok();
    });
}

QFuture<MediaStatus> Player::dispose() {
    return enqueue([](PlayerCore& c) {
        pauseNow(c);
        c.setString("vid", QStringLiteral("no"));
        c.setString("aid", QStringLiteral("no"));
        c.setString("sid", QStringLiteral("no"));
        {
            std::lock_guard lock(c.mutex);
            c.disposed = true;
            c.cv.notify_all();
        }
        c.releaseHeldPreload();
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

// Whether the engine decodes H.264. Asked once per process: every handle has the same decoders,
// and the list is long.
MediaStatus checkH264(PlayerCore& core) {
    static std::atomic<int> known{-1};
    if (known.load() < 0) {
        bool h264 = false;
        for (const QVariant& d : core.getNode("decoder-list").toList())
            h264 = h264 ||
                   d.toMap().value(QStringLiteral("codec")).toString() == QLatin1String("h264");
        known = h264 ? 1 : 0;
    }
    return known.load()
               ? MediaStatus::Ok()
               : MediaStatus::Unsupported(QStringLiteral("Unsupported platform: no h264 decoder"));
}

// "auto" on a machine without a GPU device only probes decoders that are not there, and the
// surface would load every decoder interop (CUDA's prints its failure): not needed when nothing
// is decoded in hardware. Set before the surface is made, which loads the interops.
QString prepareSurface(PlayerCore& core) {
    const QString hwdec = hardwareDecoderFor(Player::hardwareDecoding(), presentMediaDevices());
    core.setString("gpu-hwdec-interop",
                   hwdec == QLatin1String("no") ? QStringLiteral("no") : QStringLiteral("auto"));
    return hwdec;
}

// Sends the engine's video to the surface made.
void useSurface(PlayerCore& core, const QString& hwdec) {
    core.setString("vo", QStringLiteral("libmpv"));
    core.setString("hwdec", hwdec);
    core.setString("vid", QStringLiteral("auto"));
}

// The end of an attachment: its outcome once, whichever way it ends (a surface request the GUI
// thread drops with the player ends as Disposed).
struct AttachmentEnd {
    AttachmentEnd(std::shared_ptr<PlayerCore> c, std::shared_ptr<QPromise<MediaStatus>> p)
        : core(std::move(c)), promise(std::move(p)) {}
    AttachmentEnd(const AttachmentEnd&) = delete;
    AttachmentEnd& operator=(const AttachmentEnd&) = delete;

    std::shared_ptr<PlayerCore> core;
    std::shared_ptr<QPromise<MediaStatus>> promise;
    bool ended = false;

    void end(MediaStatus s) {
        ended = true;
        core->endAttachment();
        promise->addResult(s);
        promise->finish();
    }
    ~AttachmentEnd() {
        if (!ended)
            end(MediaStatus::Disposed());
    }
};

}  // namespace

// The one FIFO worker already runs every later operation after the attachment; an operation
// queued before it must not wait for it, or the worker would wait on itself.
QFuture<MediaStatus> Player::attachRenderer(std::function<MediaStatus(mpv_handle*)> create) {
    auto promise = std::make_shared<QPromise<MediaStatus>>();
    QFuture<MediaStatus> future = promise->future();
    promise->start();
    auto core = m_core;
    OperationQueue::instance().enqueue([core, promise, create = std::move(create)] {
        MediaStatus s = core->waitUsable();
        if (s.ok())
            s = checkH264(*core);
        if (s.ok()) {
            const QString hwdec = prepareSurface(*core);
            s = create(core->handle);
            if (s.ok())
                useSurface(*core, hwdec);
        }
        promise->addResult(s);
        promise->finish();
    });
    return future;
}

QFuture<MediaStatus> Player::attachRendererOnGuiThread(
    std::function<MediaStatus(mpv_handle*)> create) {
    return attachLater(std::move(create), true);
}

QFuture<MediaStatus> Player::attachRendererDeferred(
    std::function<MediaStatus(mpv_handle*)> create) {
    return attachLater(std::move(create), false);
}

QFuture<MediaStatus> Player::attachLater(std::function<MediaStatus(mpv_handle*)> create,
                                         bool onGuiThread) {
    auto promise = std::make_shared<QPromise<MediaStatus>>();
    QFuture<MediaStatus> future = promise->future();
    promise->start();
    auto core = m_core;
    {
        std::lock_guard lock(core->mutex);
        ++core->attachmentsPending;
    }
    auto end = std::make_shared<AttachmentEnd>(core, promise);
    OperationQueue::instance().enqueue([end, onGuiThread, create = std::move(create)] {
        PlayerCore& c = *end->core;
        MediaStatus s = c.waitUsable();
        if (!s.ok())
            return end->end(s);
        const QString hwdec = prepareSurface(c);
        // On the worker, in turn with the operations issued meanwhile.
        auto finish = [end, hwdec](MediaStatus made) {
            PlayerCore& c = *end->core;
            bool disposed;
            {
                std::lock_guard lock(c.mutex);
                disposed = c.disposed;
            }
            MediaStatus s = disposed ? MediaStatus::Disposed() : checkH264(c);
            if (s.ok())
                s = made;
            if (s.ok())
                useSurface(c, hwdec);
            end->end(s);
        };
        // The operations issued meanwhile go first: an open does not wait for the surface.
        if (onGuiThread) {
            c.post([finish, create](Player& p) {
                const MediaStatus made = create(p.m_core->handle);
                OperationQueue::instance().enqueue([finish, made] { finish(made); });
            });
        } else {
            OperationQueue::instance().enqueue([end, finish, create] {
                PlayerCore& c = *end->core;
                bool disposed;
                {
                    std::lock_guard lock(c.mutex);
                    disposed = c.disposed;
                }
                finish(disposed ? MediaStatus::Disposed() : create(c.handle));
            });
        }
    });
    return future;
}

}  // namespace vexaro::media

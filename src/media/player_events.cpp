#include "media/player_events.h"

#include "media/mpv_node.h"
#include "media/player_core.h"
#include "media/player_property_values.h"

#include <cstring>
#include <iterator>

namespace vexaro::media {

namespace {

constexpr uint64_t kHookReply = 1;

// Observed properties with their formats, in the order they are observed.
struct Observed {
    const char* name;
    mpv_format format;
};
constexpr Observed kObserved[] = {
    {"pause", MPV_FORMAT_FLAG},
    {"time-pos", MPV_FORMAT_DOUBLE},
    {"duration", MPV_FORMAT_DOUBLE},
    {"playlist", MPV_FORMAT_NODE},
    {"volume", MPV_FORMAT_DOUBLE},
    {"speed", MPV_FORMAT_DOUBLE},
    {"core-idle", MPV_FORMAT_FLAG},
    {"paused-for-cache", MPV_FORMAT_FLAG},
    {"demuxer-cache-time", MPV_FORMAT_DOUBLE},
    {"audio-params", MPV_FORMAT_NODE},
    {"audio-bitrate", MPV_FORMAT_DOUBLE},
    {"audio-device", MPV_FORMAT_NODE},
    {"audio-device-list", MPV_FORMAT_NODE},
    {"video-out-params", MPV_FORMAT_NODE},
    {"track-list", MPV_FORMAT_NODE},
    {"eof-reached", MPV_FORMAT_FLAG},
    {"idle-active", MPV_FORMAT_FLAG},
    {"sub-text", MPV_FORMAT_NODE},
    {"secondary-sub-text", MPV_FORMAT_NODE},
};

}  // namespace

void observeEngine(mpv_handle* handle, const PlayerConfiguration& configuration, bool noSound) {
    const MpvApi& api = mpv();
    for (const Observed& o : kObserved) {
        // Listing the devices would probe every sound system the machine does not have.
        if (noSound && std::strcmp(o.name, "audio-device-list") == 0)
            continue;
        api.observe_property(handle, 0, o.name, o.format);
    }
    api.request_log_messages(handle, configuration.logLevel.toUtf8().constData());
    api.hook_add(handle, kHookReply, "on_load", 0);
    api.hook_add(handle, kHookReply, "on_unload", 0);
    api.hook_add(handle, kHookReply, "on_preloaded", 0);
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
                ev.value =
                    propertyToVariant(p->format, p->format == MPV_FORMAT_NONE ? nullptr : p->data);
            } else if (e->event_id == MPV_EVENT_START_FILE && e->data) {
                ev.entry = static_cast<mpv_event_start_file*>(e->data)->playlist_entry_id;
            } else if (e->event_id == MPV_EVENT_END_FILE && e->data) {
                auto* end = static_cast<mpv_event_end_file*>(e->data);
                ev.entry = end->playlist_entry_id;
                ev.endReason = int(end->reason);
            } else if (e->event_id == MPV_EVENT_LOG_MESSAGE) {
                auto* m = static_cast<mpv_event_log_message*>(e->data);
                ev.prefix = QString::fromUtf8(m->prefix);
                ev.level = QString::fromUtf8(m->level);
                ev.text = QString::fromUtf8(m->text).trimmed();
            }
            {
                std::lock_guard lock(mutex);
                if (ev.name == QLatin1String("idle-active") && !idleSeen) {
                    idleSeen = true;
                    ready = ready || created;
                    cv.notify_all();
                }
                ev.beforeReady = !ready;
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
        QMetaObject::invokeMethod(
            target, [target] { target->drainEvents(); }, Qt::QueuedConnection);
    }
    return true;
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
    bool pictureStart = false;
    {
        std::lock_guard lock(c.mutex);
        PlayerState& s = c.state;
        const bool gated = ev.beforeReady;
        // The opened item has started: what the engine reports about a stream is about it.
        const bool current = c.startedEntry >= c.openedEntry;
        const QString& n = ev.name;
        const QVariant& v = ev.value;
        if (c.disposed) {
            // Nothing changes once disposed.
        } else if (ev.id == MPV_EVENT_PROPERTY_CHANGE && n == QLatin1String("idle-active")) {
            if (!m_sawIdle) {
                m_sawIdle = true;
                becameReady = m_creationFinished;
            }
        } else if (ev.id == MPV_EVENT_PROPERTY_CHANGE && n == QLatin1String("audio-device")) {
            s.audioDevice.name = v.toString().isEmpty() ? QStringLiteral("auto") : v.toString();
        } else if (ev.id == MPV_EVENT_PROPERTY_CHANGE && n == QLatin1String("audio-device-list")) {
            if (v.isValid()) {
                s.audioDevices.clear();
                for (const QVariant& d : v.toList())
                    s.audioDevices.append(
                        {text(d.toMap(), "name"), text(d.toMap(), "description")});
            }
        } else if (gated) {
            // Before the player is ready only the reports above count.
        } else if (ev.id == MPV_EVENT_START_FILE) {
            if (ev.entry >= c.openedEntry)
                c.startedEntry = ev.entry;
            if (c.playingAllowed && !c.loadFailed) {
                s.playing = !c.enginePaused;
                s.completed = false;
            }
            if (!c.loadFailed)
                s.buffering = true;
        } else if (ev.id == MPV_EVENT_PLAYBACK_RESTART) {
            pictureStart = current && !c.loadFailed;
        } else if (ev.id == MPV_EVENT_END_FILE) {
            // A stream that could not be opened (refused, missing, silent past the time-out) or
            // broke off: nothing plays and nothing is on its way, so the bars retry or say so
            // instead of waiting out the buffering limit. An older entry's end is old news.
            if (ev.endReason == MPV_END_FILE_REASON_ERROR && ev.entry >= c.openedEntry) {
                c.loadFailed = true;
                s.playing = false;
                s.buffering = false;
            }
        } else if (ev.id == MPV_EVENT_LOG_MESSAGE) {
            emit logMessage(ev.prefix, ev.level, ev.text);
            static const QStringList kErrorModules = {"file", "ffmpeg",  "vd",
                                                      "ad",   "cplayer", "stream"};
            if (ev.level == QLatin1String("error") && kErrorModules.contains(ev.prefix) &&
                (ev.prefix != QLatin1String("ffmpeg") || ev.text.startsWith(QLatin1String("tcp:"))))
                emit error(ev.text);
        } else if (ev.id == MPV_EVENT_PROPERTY_CHANGE) {
            if (n == QLatin1String("pause")) {
                if (v.isValid())
                    c.enginePaused = v.toBool();
                if (c.playingAllowed && v.isValid() && !c.loadFailed)
                    s.playing = !v.toBool();
            } else if (n == QLatin1String("core-idle")) {
                if (v.isValid()) {
                    if (!v.toBool())
                        s.buffering = false;
                    // Idle at the end, or after a failed load, is not buffering.
                    else if (c.bufferingAllowed && !s.completed && !c.loadFailed)
                        s.buffering = true;
                    c.bufferingAllowed = true;
                }
            } else if (n == QLatin1String("paused-for-cache")) {
                if (v.isValid() && !c.loadFailed)
                    s.buffering = v.toBool();
            } else if (n == QLatin1String("demuxer-cache-time")) {
                // Unavailable (no file) counts as 0, so a stopped stream's values do not linger.
                s.buffer = secondsToMicros(v.toDouble());
            } else if (n == QLatin1String("time-pos")) {
                if (current || !v.isValid())
                    s.position = secondsToMicros(v.toDouble());
            } else if (n == QLatin1String("duration")) {
                if (current || !v.isValid())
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
                if (v.toBool() && current) {
                    if (c.playingAllowed) {
                        s.playing = false;
                        s.completed = true;
                    }
                    s.buffering = false;
                    s.tracks = Tracks{};
                    s.track = CurrentTracks{};
                }
            } else if (n == QLatin1String("video-out-params")) {
                // The old stream's picture size must not come back after an open: a view would
                // take it for the new stream's and draw the engine's last (old) frame.
                const VideoParams params = videoParamsFrom(v.toMap());
                if (current || !params.dw) {
                    s.videoParams = params;
                    const int rotate = s.videoParams.rotate.value_or(0);
                    const bool swap = rotate != 0 && rotate != 180;
                    s.width = swap ? s.videoParams.dh : s.videoParams.dw;
                    s.height = swap ? s.videoParams.dw : s.videoParams.dh;
                }
            } else if (n == QLatin1String("audio-params")) {
                s.audioParams = audioParamsFrom(v.toMap());
            } else if (n == QLatin1String("audio-bitrate")) {
                s.audioBitrate = v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
            }
        }
    }
    if (ev.error < 0 && mediaEngineLoaded())
        emit error(QString::fromUtf8(mpv().error_string(ev.error)));
    if (pictureStart)
        emit pictureStarted();
    return becameReady;
}

}  // namespace vexaro::media

#pragma once

// Shared between a Player (GUI thread), its operations (operation worker) and its event thread.

#include "media/mpv_library.h"
#include "media/player.h"

#include <QPointer>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vexaro::media {

struct MediaEvent {
    mpv_event_id id = MPV_EVENT_NONE;
    int error = 0;
    QString name;                 // property name
    QVariant value;               // property value; invalid when unavailable
    QString prefix, level, text;  // log message
    // Taken from the engine before the player was ready: only its start reports count then.
    bool beforeReady = false;
    // File start and end: the engine's playlist entry, and why a file ended.
    int64_t entry = 0;
    int endReason = -1;
};

struct PlayerCore {
    explicit PlayerCore(PlayerConfiguration c) : configuration(std::move(c)) {}

    const PlayerConfiguration configuration;
    mpv_handle* handle = nullptr;  // set by the creation job, then constant

    // Everything below under `mutex`.
    std::mutex mutex;
    std::condition_variable cv;
    PlayerState state;
    // The item last opened, kept until the next open: the engine may load it after a stop has
    // cleared the playlist, and its headers (the playlist's user agent) must still be found then.
    MediaItem lastOpened;
    // Ready once the handle is set up and the engine has reported its idle state, whichever
    // comes last; set by the thread that sees it (the operation worker or the event thread),
    // so no operation waits for the GUI thread.
    bool ready = false;
    bool created = false;
    bool idleSeen = false;
    bool failed = false;
    bool disposed = false;
    bool playingAllowed = false;
    bool bufferingAllowed = true;
    // The engine's "pause" as last commanded or reported. A file start reports playing from it:
    // a pause issued right after an open may reach the engine before the file starts, and the
    // engine then reports no change of "pause" at all.
    bool enginePaused = true;
    QStringList skipped;
    // The engine's playlist entry of the item last opened (0 when the engine did not say), and
    // the last entry seen starting. Reports about the stream before the opened entry has started
    // are the old stream's, still on their way.
    int64_t openedEntry = 0;
    int64_t startedEntry = 0;
    // The engine could not load the item last opened (or gave up on it): it is neither playing
    // nor buffering until the next open, whatever play() or the engine's idle reports say.
    bool loadFailed = false;
    Player* receiver = nullptr;  // cleared by ~Player
    // Surface attachments begun and not ended. A file that the engine has opened meanwhile waits
    // in its "on_preloaded" hook (before its tracks are picked) until the last one has ended.
    int attachmentsPending = 0;
    std::optional<uint64_t> heldPreload;

    std::thread events;
    std::atomic<bool> stopEvents{false};
    // Events taken from the engine that the GUI thread has not handled yet, in order.
    std::vector<MediaEvent> inbox;
    // Set while a drain of `inbox` is queued to the GUI thread: never more than one at a time.
    std::atomic<bool> drainQueued{false};
    std::atomic<bool> terminateScheduled{false};

    // Runs `fn` on the GUI thread with the player, unless the player is gone by then.
    void post(std::function<void(Player&)> fn);
    // Waits until operations may run. Answers why not when they may not.
    MediaStatus waitUsable();

    // Engine calls (operation worker or event thread only).
    int command(const QString& text);
    void cyclePause();
    int command(const QStringList& args);
    int setString(const char* name, const QString& value);
    bool getFlag(const char* name);
    QString getString(const char* name);
    QVariant getNode(const char* name);

    void eventLoop();
    // Hands a batch to the GUI thread; false once the player is gone.
    bool deliver(std::vector<MediaEvent>& batch);
    void handleHook(uint64_t id, const QString& name);
    // Ends one pending attachment; the last one lets a held file go on.
    void endAttachment();
    // Lets a file held for an attachment go on (disposal, the handle's end).
    void releaseHeldPreload();
    void stopEventThread();
    // Joins the event thread and destroys the handle 5 s later on a thread of its own.
    void terminateLater();
};

}  // namespace vexaro::media

/*
 * Holds the engine-side helpers of a player. They post work to the GUI thread, hold operations
 * back until the player is usable, and wrap libmpv calls, converting Qt strings and freeing the
 * engine's memory. They also release the preload hook held for surface attachments. Teardown in
 * terminateLater runs in a fixed order: the event thread is stopped and joined, any held file is
 * let go, then the handle is destroyed after a delay on a detached thread.
 */
#include "media/player_core.h"

#include "media/mpv_node.h"
#include "media/operation_queue.h"

namespace vexaro::media {

void PlayerCore::post(std::function<void(Player&)> fn) {
    std::lock_guard lock(mutex);
    // Once ~Player has cleared receiver, nothing more is posted.
    if (!receiver)
        return;
    Player* target = receiver;
    // Queued on the player: dropped by Qt if the player is deleted before it runs.
    QMetaObject::invokeMethod(
        target, [target, fn = std::move(fn)] { fn(*target); }, Qt::QueuedConnection);
}

MediaStatus PlayerCore::waitUsable() {
    std::unique_lock lock(mutex);
    // Disposed is checked first, so a failed player that has since been disposed reports Disposed.
    cv.wait(lock, [&] { return disposed || failed || ready; });
    if (disposed)
        return MediaStatus::Disposed();
    if (failed)
        return MediaStatus::EngineError(QStringLiteral("The media engine could not be started"));
    return MediaStatus::Ok();
}

int PlayerCore::command(const QString& text) {
    return mpv().command_string(handle, text.toUtf8().constData());
}

void PlayerCore::cyclePause() {
    command(QStringLiteral("cycle pause"));
    // The flag is read back from the engine rather than inverted locally, so it matches what the
    // engine holds.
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
    // mpv_command needs a null-terminated argv. The strings stay alive in `bytes` until the call
    // returns.
    argv.push_back(nullptr);
    return mpv().command(handle, argv.data());
}

int PlayerCore::setString(const char* name, const QString& value) {
    return mpv().set_property_string(handle, name, value.toUtf8().constData());
}

bool PlayerCore::getFlag(const char* name) {
    int flag = 0;
    // If the read fails, `flag` stays 0 and the answer is false.
    mpv().get_property(handle, name, MPV_FORMAT_FLAG, &flag);
    return flag != 0;
}

QString PlayerCore::getString(const char* name) {
    char* value = mpv().get_property_string(handle, name);
    if (!value)
        return {};
    QString out = QString::fromUtf8(value);
    // The string was allocated by the engine and must be freed through mpv_free.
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

void PlayerCore::endAttachment() {
    std::optional<uint64_t> id;
    {
        std::lock_guard lock(mutex);
        // Only the last attachment to end lets the held file go on. With two attachments pending,
        // the first end leaves 1 and continues nothing; the second reaches 0 and continues the
        // hook.
        if (--attachmentsPending == 0)
            id.swap(heldPreload);
    }
    if (id && handle)
        mpv().hook_continue(handle, *id);
}

void PlayerCore::releaseHeldPreload() {
    std::optional<uint64_t> id;
    {
        std::lock_guard lock(mutex);
        // Taking the id under the lock means the hook is continued at most once, even against a
        // concurrent endAttachment.
        id.swap(heldPreload);
    }
    if (id && handle)
        mpv().hook_continue(handle, *id);
}

void PlayerCore::stopEventThread() {
    stopEvents = true;
    if (handle)
        mpv().wakeup(handle);
}

void PlayerCore::terminateLater() {
    // exchange turns every call after the first into a no-op.
    if (terminateScheduled.exchange(true))
        return;
    stopEventThread();
    if (events.joinable())
        events.join();
    releaseHeldPreload();
    mpv_handle* h = handle;
    if (!h)
        return;
    // The five-second wait runs on its own thread, so the operation worker is not blocked by it.
    OperationQueue::runDetached([h] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        mpv().terminate_destroy(h);
    });
}

}  // namespace vexaro::media

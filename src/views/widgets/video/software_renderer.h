#pragma once

// Renders a player's picture into memory with libmpv's software renderer: frames can be checked
// without a display or GPU. Attaching it switches the player's video output on, as a video
// view does.

#include "media/media_status.h"

#include <QFuture>
#include <QImage>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>

struct mpv_render_context;

namespace vexaro::media {
class Player;
}

namespace vexaro {

class SoftwareRenderer : public QObject {
    Q_OBJECT

public:
    explicit SoftwareRenderer(media::Player* player, QObject* parent = nullptr);
    ~SoftwareRenderer() override;

    // Ends when the player's operations may go on; fails without h264 or render context.
    QFuture<media::MediaStatus> attached() const { return m_attached; }
    // Renders the latest frame at `size` (the picture's own size when empty). Null when the
    // renderer is not attached or the player has no picture yet.
    QImage render(QSize size = {});
    int framesSeen() const { return m_frames.load(); }

    void onFrame();  // GUI thread, after the engine signalled an update

signals:
    void frameReady();

public:
    // Shared with the attachment job and the engine's update callback, which may outlive us.
    struct Shared {
        std::mutex mutex;  // held around every render-API call on `context`
        mpv_render_context* context = nullptr;
        // Apart from `mutex`: the engine may run the callback while a render call holds that.
        std::mutex postMutex;
        SoftwareRenderer* owner = nullptr;  // null once the renderer is gone
        std::atomic<bool> updatePending{false};
        void release();
    };

private:
    media::Player* m_player;
    QFuture<media::MediaStatus> m_attached;
    std::shared_ptr<Shared> m_shared;
    std::atomic<int> m_frames{0};
};

}  // namespace vexaro

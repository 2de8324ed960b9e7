#pragma once

// The render surface of one player: libmpv's OpenGL renderer drawing into a texture of the
// picture's own size, in a GL context of its own that shares textures with every video view.
// One controller exists per engine handle, so every view of a player shows the same picture.
//
// GL runs on the GUI thread (mpv's render thread); the only libmpv calls made there are the
// render API's own, without advanced control, so none of them waits on the engine's core.

#include "media/media_status.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>

#include "media/player.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
struct mpv_render_context;
struct mpv_handle;

namespace vexaro::media {
class Player;
}

namespace vexaro {

class VideoController : public QObject {
    Q_OBJECT

public:
    // The controller of `player`'s handle, created (and attached) on first use.
    static std::shared_ptr<VideoController> forPlayer(media::Player* player);
    ~VideoController() override;

    media::Player* player() const { return m_player; }
    // Ends when the attachment has (or has not) succeeded.
    QFuture<media::MediaStatus> attached() const { return m_attached; }
    bool hasSurface() const { return m_context != nullptr; }
    // The texture holding the latest frame (0 while none) and its size.
    unsigned textureId() const;
    QSize textureSize() const { return m_textureSize; }
    // The picture rectangle the surface reports: 1×1 or less while there is no picture.
    QRect rect() const { return QRect(QPoint(0, 0), m_textureSize); }

    struct Shared;
    void renderFrame();  // GUI thread, after the engine signalled an update

signals:
    void frameReady();
    void rectChanged(const QRect& rect);
    void released();

private:
    explicit VideoController(media::Player* player);
    media::MediaStatus createOnGuiThread(mpv_handle* handle);
    void release();

    QPointer<media::Player> m_player;
    const void* m_key;
    std::shared_ptr<Shared> m_shared;
    QFuture<media::MediaStatus> m_attached;
    QOpenGLContext* m_context = nullptr;
    QOffscreenSurface* m_surface = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    QSize m_textureSize;
};

}  // namespace vexaro

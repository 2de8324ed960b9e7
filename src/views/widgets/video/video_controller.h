#pragma once

// The render surface of one player. One controller exists per engine handle, so every view of a
// player shows the same picture. Two outputs:
// - OpenGL (a machine with a GPU): libmpv's OpenGL renderer draws into a texture of the picture's
//   own size, in a GL context of its own that shares textures with every video view. GL runs on
//   the GUI thread; the only libmpv calls made there are the render API's own, without advanced
//   control, so none of them waits on the engine's core.
// - Software (no GPU render node): libmpv's software renderer draws each new frame on a thread of
//   the controller's into an image at the largest size a visible view asks for, in device pixels.
//   The views paint that image as plain widgets, so the window never turns to OpenGL composition
//   (which, without a GPU, composes the whole window in software for every frame).

#include "media/media_status.h"

#include <QFuture>
#include <QHash>
#include <QImage>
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

enum class VideoOutputPath { OpenGL, Software };

// The output for a machine with `devices` (media::presentMediaDevices()): OpenGL with a GPU,
// software without one; `forced` ("opengl" or "software", the VEXARO_VIDEO_OUTPUT variable)
// wins when it names one.
VideoOutputPath videoOutputPathFor(const QString& forced, const QStringList& devices);

// The software output's scaler threads for screens of up to `largestPixels` device pixels.
int softwareScalerThreads(qint64 largestPixels);

class VideoController : public QObject {
    Q_OBJECT

public:
    // This process's output, chosen once from the machine and the environment.
    static VideoOutputPath outputPath();

    // The controller of `player`'s handle, created (and attached) on first use.
    static std::shared_ptr<VideoController> forPlayer(media::Player* player);
    ~VideoController() override;

    media::Player* player() const { return m_player; }
    VideoOutputPath path() const { return m_path; }
    // Ends when the attachment has (or has not) succeeded.
    QFuture<media::MediaStatus> attached() const { return m_attached; }
    bool hasSurface() const;
    // OpenGL: the texture holding the latest frame (0 while none).
    unsigned textureId() const;
    // The picture size of the latest frame (OpenGL: the texture's), 1×1 or less while none.
    QSize textureSize() const { return m_textureSize; }
    // Software: the latest frame, at the size asked for when it was drawn; null while none.
    QImage frame() const;
    // Software: the size in device pixels at which `view` shows the picture; empty while it is
    // hidden. Frames are drawn at the largest size asked for.
    void setViewSize(const QObject* view, QSize devicePixels);
    // The picture rectangle the surface reports: 1×1 or less while there is no picture.
    QRect rect() const { return QRect(QPoint(0, 0), m_textureSize); }

    struct Shared;
    struct Software;
    void renderFrame();         // GUI thread, after the engine signalled an update
    void softwareFrameDrawn();  // GUI thread, after the render thread published a frame

signals:
    void frameReady();
    void rectChanged(const QRect& rect);
    void released();
    // The window of a view of this player went to the background (minimised or hidden), whether
    // the player played or not (every view and control bar over the player hears it).
    void wentToBackground();
    // That view paused the player, which played, because the window went to the background.
    void pausedForBackground();
    // The window that view saw go is back in the foreground. Nothing resumes by itself; a host
    // that wants to play again (a live channel) does so.
    void backFromBackground();

private:
    explicit VideoController(media::Player* player);
    media::MediaStatus createOnGuiThread(mpv_handle* handle);
    void attachSoftware();
    void release();
    // Software: the player has no picture size (its stream ended or another is starting).
    void forgetSoftwareFrame();
    // Software: the new stream has its size and its first picture. Frames drawn before may be
    // the old stream's (the engine redraws its last frame until the new one replaces it, and
    // keeps its output as it is when the new stream's picture has the same format), so they
    // are dropped and the engine's current frame is drawn afresh.
    void redrawSoftwareFrame();
    void softwareStreamChanged();

    QPointer<media::Player> m_player;
    const void* m_key;
    VideoOutputPath m_path;
    std::shared_ptr<Software> m_software;
    QHash<const QObject*, QSize> m_viewSizes;
    std::shared_ptr<Shared> m_shared;
    QFuture<media::MediaStatus> m_attached;
    QOpenGLContext* m_context = nullptr;
    QOffscreenSurface* m_surface = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    QSize m_textureSize;
    // Software: the picture lost its size (a stream ended or another is starting) and the new
    // stream has not both a size and its first picture since: nothing is shown meanwhile.
    bool m_softwareUnsized = false;
    bool m_softwareStarted = false;
};

}  // namespace vexaro

#include "views/widgets/video/video_controller.h"

#include "media/media_devices.h"
#include "media/mpv_library.h"
#include "media/player.h"

#include <QGuiApplication>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <thread>

namespace vexaro {

using media::mpv;

namespace {

// Views in other windows (the full-screen page) draw the controller's texture, which needs
// contexts that share. Qt reads this flag only before the application object exists, so it is
// set during static initialisation. Only for the OpenGL output: the flag makes the application
// object create a context at once, loading the GL driver (a software one compiles with LLVM),
// which the software output never uses.
const bool kShareContexts = [] {
    if (VideoController::outputPath() == VideoOutputPath::OpenGL)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

QHash<const void*, std::weak_ptr<VideoController>>& registry() {
    static QHash<const void*, std::weak_ptr<VideoController>> r;
    return r;
}

// The largest screen in device pixels: the most a view of the picture can ask for (full screen).
qint64 largestScreenPixels() {
    qint64 largest = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSizeF size = QSizeF(screen->size()) * screen->devicePixelRatio();
        largest = std::max(largest, qint64(size.width()) * qint64(size.height()));
    }
    return largest;
}

void* getProcAddress(void*, const char* name) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(name)) : nullptr;
}

void onUpdate(void* data);
void onSoftwareUpdate(void* data);

}  // namespace

VideoOutputPath videoOutputPathFor(const QString& forced, const QStringList& devices) {
    const QString f = forced.trimmed().toLower();
    if (f == QLatin1String("opengl") || f == QLatin1String("gl"))
        return VideoOutputPath::OpenGL;
    if (f == QLatin1String("software") || f == QLatin1String("sw"))
        return VideoOutputPath::Software;
    return media::gpuPresent(devices) ? VideoOutputPath::OpenGL : VideoOutputPath::Software;
}

int softwareScalerThreads(qint64 largestPixels) {
    // One thread scales a screen of 1920×1080 in a few milliseconds, well within a frame's time
    // at 60 fps; slicing it over a pool of threads costs more CPU in hand-offs than it saves.
    // Larger screens get a thread per 1920×1080 they hold, so a full-screen frame stays in time.
    constexpr qint64 kPerThread = 1920 * 1080;
    const qint64 wanted = (std::max<qint64>(largestPixels, 1) + kPerThread - 1) / kPerThread;
    return int(std::clamp<qint64>(wanted, 1, std::max(1, QThread::idealThreadCount())));
}

VideoOutputPath VideoController::outputPath() {
    static const VideoOutputPath path = videoOutputPathFor(
        qEnvironmentVariable("VEXARO_VIDEO_OUTPUT"), media::presentMediaDevices());
    return path;
}

// The software output: the engine's software renderer, driven by a thread of its own.
struct VideoController::Software {
    // Held around every render-API call on `context`, and while the thread's handle changes.
    std::mutex renderMutex;
    mpv_render_context* context = nullptr;
    std::thread thread;

    // The engine's update callback takes this one only: never held around an engine call.
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool updatePending = false;
    bool resized = false;
    bool redraw = false;  // draw the engine's current frame, even with none seen yet
    // Between the end of a stream and the new one's size and first picture: the engine may still
    // redraw the old stream's last frame then (a pause toggled while opening, an output kept for
    // a picture of the same format), so frames are taken from it but none is shown.
    bool dark = false;
    bool quit = false;
    QSize target;  // device pixels; empty: no view shows the picture

    std::mutex frameMutex;
    QImage front;  // the latest frame drawn at `target`
    // Raised (under frameMutex) when the stream's frames are to be forgotten: a frame drawn for
    // an older count is dropped, and no older frame is drawn again at a new size.
    std::atomic<int> generation{0};

    std::mutex postMutex;
    VideoController* owner = nullptr;  // null once the controller is gone
    std::atomic<bool> postPending{false};

    void run();
    void stop();
    void publish();
};

namespace {

// A frame buffer as the software renderer likes it: rows and start aligned to 64 bytes.
QImage alignedImage(QSize size) {
    const qsizetype stride = (qsizetype(size.width()) * 4 + 63) / 64 * 64;
    void* data = std::aligned_alloc(64, size_t(stride * size.height()));
    if (!data)
        return {};
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), stride, QImage::Format_RGB32,
        [](void* p) { std::free(p); }, data);
}

// Renders the engine's current frame into `image` (Format_RGB32 is "bgr0" in memory order on
// little-endian machines, what the raster paint engine draws without conversion).
bool renderInto(mpv_render_context* context, QImage& image) {
    int wh[2] = {image.width(), image.height()};
    size_t stride = size_t(image.bytesPerLine());
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, wh},
        {MPV_RENDER_PARAM_SW_FORMAT,
         const_cast<char*>(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "bgr0" : "0rgb")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv().render_context_render(context, params) >= 0;
}

}  // namespace

void VideoController::Software::run() {
    QImage back;
    QImage scratch;  // frames no view shows are still taken from the engine, at a tiny size
    QSize drawn;
    bool haveFrame = false;
    int seen = generation.load();
    for (;;) {
        bool update = false;
        bool resize = false;
        bool again = false;
        QSize want;
        {
            std::unique_lock lock(wakeMutex);
            wake.wait(lock, [this] { return updatePending || resized || redraw || quit; });
            if (quit)
                return;
            update = std::exchange(updatePending, false);
            resize = std::exchange(resized, false);
            again = std::exchange(redraw, false);
            want = dark ? QSize() : target;
        }
        const int current = generation.load();
        if (current != seen) {
            seen = current;
            haveFrame = false;
            drawn = {};
        }
        std::unique_lock lock(renderMutex);
        if (!context)
            continue;
        bool newFrame = false;
        if (update)
            newFrame = (mpv().render_context_update(context) & MPV_RENDER_UPDATE_FRAME) != 0;
        haveFrame = haveFrame || newFrame;
        // A new size redraws the frame on screen; without a frame there is nothing to redraw.
        if (!newFrame && !again && !(resize && haveFrame && want != drawn))
            continue;
        if (want.isEmpty()) {
            if (scratch.isNull())
                scratch = alignedImage(QSize(16, 16));
            if (!scratch.isNull())
                renderInto(context, scratch);
            drawn = {};
            continue;
        }
        // A frame a view still paints from is never written over.
        if (back.size() != want || !back.isDetached())
            back = alignedImage(want);
        if (back.isNull() || !renderInto(context, back))
            continue;
        lock.unlock();
        drawn = want;
        {
            std::lock_guard frame(frameMutex);
            if (generation.load() != seen)
                continue;
            std::swap(front, back);
        }
        publish();
    }
}

void VideoController::Software::publish() {
    if (postPending.exchange(true))
        return;
    std::lock_guard lock(postMutex);
    if (VideoController* c = owner)
        QMetaObject::invokeMethod(
            c, [c] { c->softwareFrameDrawn(); }, Qt::QueuedConnection);
}

void VideoController::Software::stop() {
    {
        std::lock_guard lock(wakeMutex);
        quit = true;
    }
    wake.notify_all();
    std::thread t;
    {
        std::lock_guard lock(renderMutex);
        t = std::move(thread);
        if (context) {
            mpv().render_context_set_update_callback(context, nullptr, nullptr);
            mpv().render_context_free(context);
            context = nullptr;
        }
    }
    if (t.joinable())
        t.join();
    std::lock_guard frame(frameMutex);
    front = QImage();
}

struct VideoController::Shared {
    std::mutex postMutex;  // never held around an engine call: the callback takes it
    VideoController* owner = nullptr;
    std::atomic<bool> updatePending{false};
    mpv_render_context* render = nullptr;  // GUI thread only
};

namespace {

// Any engine thread: only posts.
void onUpdate(void* data) {
    auto* shared = static_cast<VideoController::Shared*>(data);
    if (shared->updatePending.exchange(true))
        return;
    std::lock_guard lock(shared->postMutex);
    if (VideoController* c = shared->owner)
        QMetaObject::invokeMethod(
            c, [c] { c->renderFrame(); }, Qt::QueuedConnection);
}

// Any engine thread: only wakes the render thread.
void onSoftwareUpdate(void* data) {
    auto* software = static_cast<VideoController::Software*>(data);
    {
        std::lock_guard lock(software->wakeMutex);
        software->updatePending = true;
    }
    software->wake.notify_one();
}

}  // namespace

std::shared_ptr<VideoController> VideoController::forPlayer(media::Player* player) {
    auto& r = registry();
    if (auto existing = r.value(player->handleKey()).lock())
        return existing;
    std::shared_ptr<VideoController> c(new VideoController(player));
    r.insert(player->handleKey(), c);
    return c;
}

VideoController::VideoController(media::Player* player)
    : m_player(player),
      m_key(player->handleKey()),
      m_path(outputPath()),
      m_shared(std::make_shared<Shared>()) {
    Q_UNUSED(kShareContexts);
    m_shared->owner = this;
    connect(player, &media::Player::surfaceReleaseRequested, this, &VideoController::release);
    if (m_path == VideoOutputPath::Software) {
        attachSoftware();
        // A new stream starts from black: the old stream's last frame would otherwise be painted
        // at the new picture's size until the new stream's first frame is drawn.
        connect(player, &media::Player::widthChanged, this,
                &VideoController::softwareStreamChanged);
        connect(player, &media::Player::heightChanged, this,
                &VideoController::softwareStreamChanged);
        const auto started = [this] {
            if (!m_softwareUnsized || m_softwareStarted)
                return;
            m_softwareStarted = true;
            softwareStreamChanged();
        };
        connect(player, &media::Player::pictureStarted, this, started);
        // A stream that moves on has its picture too, should the engine not have said so.
        connect(player, &media::Player::positionChanged, this,
                [started](std::chrono::microseconds position) {
                    if (position.count() > 0)
                        started();
                });
        return;
    }
    QPointer<VideoController> self(this);
    m_attached = player->attachRendererOnGuiThread([self](mpv_handle* handle) {
        return self ? self->createOnGuiThread(handle)
                    : media::MediaStatus::Unsupported(QStringLiteral("The video view is gone"));
    });
}

void VideoController::attachSoftware() {
    m_software = std::make_shared<Software>();
    m_software->owner = this;
    auto software = m_software;
    const QByteArray threads = QByteArray::number(softwareScalerThreads(largestScreenPixels()));
    m_attached = m_player->attachRendererDeferred([software, threads](mpv_handle* handle) {
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        std::lock_guard lock(software->renderMutex);
        {
            std::lock_guard wake(software->wakeMutex);
            if (software->quit)
                return media::MediaStatus::Unsupported(QStringLiteral("The video view is gone"));
        }
        // The picture is scaled on the CPU: the cheap scalers, as a low filter quality asks, and
        // no dithering, as on the OpenGL output ("dither" is off there; zimg has its own).
        for (const auto& [name, value] :
             {std::pair{"sws-scaler", "fast-bilinear"}, std::pair{"sws-fast", "yes"},
              std::pair{"zimg-scaler", "bilinear"}, std::pair{"zimg-fast", "yes"},
              std::pair{"zimg-dither", "no"}, std::pair{"zimg-threads", threads.constData()}})
            mpv().set_property_string(handle, name, value);
        if (mpv().render_context_create(&software->context, handle, params) < 0) {
            software->context = nullptr;
            return media::MediaStatus::Unsupported(
                QStringLiteral("The video surface could not be created"));
        }
        mpv().render_context_set_update_callback(software->context, &onSoftwareUpdate,
                                                 software.get());
        software->thread = std::thread([software] { software->run(); });
        return media::MediaStatus::Ok();
    });
}

bool VideoController::hasSurface() const {
    if (m_software) {
        std::lock_guard lock(m_software->renderMutex);
        return m_software->context != nullptr;
    }
    return m_context != nullptr;
}

QImage VideoController::frame() const {
    if (!m_software)
        return {};
    std::lock_guard lock(m_software->frameMutex);
    return m_software->front;
}

void VideoController::setViewSize(const QObject* view, QSize devicePixels) {
    if (devicePixels.isEmpty())
        m_viewSizes.remove(view);
    else
        m_viewSizes.insert(view, devicePixels);
    if (!m_software)
        return;
    QSize largest;
    for (const QSize& s : std::as_const(m_viewSizes))
        if (qint64(s.width()) * s.height() > qint64(largest.width()) * largest.height())
            largest = s;
    {
        std::lock_guard lock(m_software->wakeMutex);
        if (m_software->target == largest)
            return;
        m_software->target = largest;
        m_software->resized = true;
    }
    m_software->wake.notify_one();
}

void VideoController::softwareStreamChanged() {
    const auto s = m_player ? m_player->state() : media::PlayerState{};
    const bool sized = s.width && s.height && *s.width > 0 && *s.height > 0;
    if (!sized) {
        if (!std::exchange(m_softwareUnsized, true)) {
            m_softwareStarted = false;
            forgetSoftwareFrame();
        }
        return;
    }
    if (m_softwareUnsized && m_softwareStarted) {
        m_softwareUnsized = false;
        redrawSoftwareFrame();
    }
}

void VideoController::forgetSoftwareFrame() {
    {
        std::lock_guard frame(m_software->frameMutex);
        ++m_software->generation;
        m_software->front = QImage();
    }
    {
        std::lock_guard lock(m_software->wakeMutex);
        m_software->resized = true;
        m_software->dark = true;
    }
    m_software->wake.notify_one();
    if (m_textureSize.width() > 1 || m_textureSize.height() > 1) {
        m_textureSize = QSize(1, 1);
        emit rectChanged(rect());
    }
    emit frameReady();
}

void VideoController::redrawSoftwareFrame() {
    {
        std::lock_guard frame(m_software->frameMutex);
        ++m_software->generation;
        m_software->front = QImage();
    }
    {
        std::lock_guard lock(m_software->wakeMutex);
        m_software->redraw = true;
        m_software->dark = false;
    }
    m_software->wake.notify_one();
    emit frameReady();
}

void VideoController::softwareFrameDrawn() {
    m_software->postPending = false;
    if (!m_player)
        return;
    const auto s = m_player->state();
    QSize size(1, 1);
    if (s.width && s.height && *s.width > 0 && *s.height > 0)
        size = QSize(*s.width, *s.height);
    if (size != m_textureSize) {
        m_textureSize = size;
        emit rectChanged(rect());
    }
    emit frameReady();
}

VideoController::~VideoController() {
    auto& r = registry();
    if (auto it = r.find(m_key); it != r.end() && it->expired())
        r.erase(it);
    release();
}

media::MediaStatus VideoController::createOnGuiThread(mpv_handle* handle) {
    if (!m_player || m_player->isDisposed())
        return media::MediaStatus::Disposed();
    auto context = std::make_unique<QOpenGLContext>();
    context->setShareContext(QOpenGLContext::globalShareContext());
    auto surface = std::make_unique<QOffscreenSurface>();
    if (!context->create())
        return media::MediaStatus::Unsupported(QStringLiteral("No OpenGL context"));
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid() || !context->makeCurrent(surface.get()))
        return media::MediaStatus::Unsupported(QStringLiteral("No OpenGL surface"));
    mpv_opengl_init_params gl{&getProcAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        // Advanced control would let the renderer wait on the core: never on this thread.
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* render = nullptr;
    if (mpv().render_context_create(&render, handle, params) < 0) {
        context->doneCurrent();
        return media::MediaStatus::Unsupported(
            QStringLiteral("The video surface could not be created"));
    }
    m_shared->render = render;
    mpv().render_context_set_update_callback(render, &onUpdate, m_shared.get());
    context->doneCurrent();
    m_context = context.release();
    m_surface = surface.release();
    return media::MediaStatus::Ok();
}

unsigned VideoController::textureId() const { return m_fbo ? m_fbo->texture() : 0; }

void VideoController::renderFrame() {
    m_shared->updatePending = false;
    if (!m_shared->render || !m_context)
        return;
    if (!m_context->makeCurrent(m_surface))
        return;
    const uint64_t flags = mpv().render_context_update(m_shared->render);
    if (flags & MPV_RENDER_UPDATE_FRAME) {
        // The picture's own size; until the engine reports it, a 1×1 placeholder.
        const auto s = m_player->state();
        QSize size(1, 1);
        if (s.width && s.height && *s.width > 0 && *s.height > 0)
            size = QSize(*s.width, *s.height);
        if (!m_fbo || m_fbo->size() != size)
            m_fbo = std::make_unique<QOpenGLFramebufferObject>(size);
        mpv_opengl_fbo fbo{int(m_fbo->handle()), size.width(), size.height(), 0};
        int flip = 0, block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv().render_context_render(m_shared->render, params);
        // Other contexts sample this texture next.
        m_context->functions()->glFinish();
        if (size != m_textureSize) {
            m_textureSize = size;
            emit rectChanged(rect());
        }
        m_context->doneCurrent();
        emit frameReady();
        return;
    }
    m_context->doneCurrent();
}

void VideoController::release() {
    if (m_software) {
        {
            std::lock_guard lock(m_software->postMutex);
            m_software->owner = nullptr;
        }
        m_software->stop();
        if (!m_textureSize.isEmpty()) {
            m_textureSize = {};
            emit rectChanged(rect());
        }
        emit released();
        return;
    }
    {
        std::lock_guard lock(m_shared->postMutex);
        m_shared->owner = nullptr;
    }
    if (m_shared->render && m_context && m_context->makeCurrent(m_surface)) {
        mpv().render_context_set_update_callback(m_shared->render, nullptr, nullptr);
        mpv().render_context_free(m_shared->render);
        m_fbo.reset();
        m_context->doneCurrent();
    }
    m_shared->render = nullptr;
    delete m_context;
    m_context = nullptr;
    delete m_surface;
    m_surface = nullptr;
    if (!m_textureSize.isEmpty()) {
        m_textureSize = {};
        emit rectChanged(rect());
    }
    emit released();
}

}  // namespace vexaro

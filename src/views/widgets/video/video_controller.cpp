#include "views/widgets/video/video_controller.h"

#include "media/mpv_library.h"
#include "media/player.h"

#include <QCoreApplication>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPointer>

#include <future>

namespace vexaro {

using media::mpv;

namespace {

// Views in other windows (the full-screen page) draw the controller's texture, which needs
// contexts that share. Qt reads this flag only before the application object exists, so it is
// set during static initialisation.
const bool kShareContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

QHash<const void*, std::weak_ptr<VideoController>>& registry() {
    static QHash<const void*, std::weak_ptr<VideoController>> r;
    return r;
}

void* getProcAddress(void*, const char* name) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(name)) : nullptr;
}

void onUpdate(void* data);

}  // namespace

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
        QMetaObject::invokeMethod(c, [c] { c->renderFrame(); }, Qt::QueuedConnection);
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
    : m_player(player), m_key(player->handleKey()), m_shared(std::make_shared<Shared>()) {
    Q_UNUSED(kShareContexts);
    m_shared->owner = this;
    connect(player, &media::Player::surfaceReleaseRequested, this, &VideoController::release);
    QPointer<VideoController> self(this);
    auto shared = m_shared;
    m_attached = player->attachRenderer([self, shared](mpv_handle* handle) {
        // Worker thread: the surface is made on the GUI thread, which never waits for us.
        auto done = std::make_shared<std::promise<media::MediaStatus>>();
        auto result = done->get_future();
        {
            std::lock_guard lock(shared->postMutex);
            if (!shared->owner)
                return media::MediaStatus::Unsupported(QStringLiteral("The video view is gone"));
            VideoController* c = shared->owner;
            QMetaObject::invokeMethod(c, [c, handle, done] { done->set_value(c->createOnGuiThread(handle)); },
                                      Qt::QueuedConnection);
        }
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return media::MediaStatus::Unsupported(QStringLiteral("The video surface was not created in time"));
        try {
            return result.get();
        } catch (const std::future_error&) {
            // The controller went away before its GUI-thread half ran.
            return media::MediaStatus::Unsupported(QStringLiteral("The video view is gone"));
        }
    });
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
        return media::MediaStatus::Unsupported(QStringLiteral("The video surface could not be created"));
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

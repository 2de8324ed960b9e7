/*
 * Draws a player's picture into a QImage with libmpv's software renderer. The constructor gives
 * the player an attachment job that creates the render context under Shared::mutex, after checking
 * under postMutex that the renderer still exists. The engine's update callback posts onFrame to
 * the GUI thread, which counts new frames and emits frameReady. Shared is held by shared_ptr so
 * the job and callback can outlive the renderer; clearing `owner` under postMutex keeps posts from
 * reaching a destroyed object.
 */
#include "views/widgets/video/software_renderer.h"

#include "media/mpv_library.h"
#include "media/player.h"

#include <QPointer>

namespace vexaro {

using media::mpv;

namespace {

void onUpdate(void* data);

}  // namespace

SoftwareRenderer::SoftwareRenderer(media::Player* player, QObject* parent)
    : QObject(parent), m_player(player), m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
    auto shared = m_shared;
    m_attached = player->attachRenderer([shared](mpv_handle* handle) {
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        std::lock_guard lock(shared->mutex);
        {
            std::lock_guard post(shared->postMutex);
            // The renderer may be destroyed before the player runs this job; no context is created
            // then.
            if (!shared->owner)
                return media::MediaStatus::Unsupported(QStringLiteral("The renderer is gone"));
        }
        if (mpv().render_context_create(&shared->context, handle, params) < 0) {
            shared->context = nullptr;
            return media::MediaStatus::Unsupported(
                QStringLiteral("The software renderer could not be created"));
        }
        // The callback gets the raw Shared pointer: release() clears the callback before freeing
        // the context, so it is not called afterwards.
        mpv().render_context_set_update_callback(shared->context, &onUpdate, shared.get());
        return media::MediaStatus::Ok();
    });
    connect(player, &media::Player::surfaceReleaseRequested, this, [shared] {
        std::lock_guard lock(shared->mutex);
        shared->release();
    });
}

SoftwareRenderer::~SoftwareRenderer() {
    {
        // Cleared before the context is freed, so an update callback already running cannot post
        // to this object.
        std::lock_guard lock(m_shared->postMutex);
        m_shared->owner = nullptr;
    }
    std::lock_guard lock(m_shared->mutex);
    m_shared->release();
}

void SoftwareRenderer::Shared::release() {
    if (context) {
        mpv().render_context_set_update_callback(context, nullptr, nullptr);
        mpv().render_context_free(context);
        context = nullptr;
    }
}

namespace {

// Engine thread: only posts.
void onUpdate(void* data) {
    auto* shared = static_cast<SoftwareRenderer::Shared*>(data);
    // Only the first update since the last onFrame posts; a burst of updates yields one queued
    // call.
    if (shared->updatePending.exchange(true))
        return;
    std::lock_guard lock(shared->postMutex);
    if (SoftwareRenderer* r = shared->owner)
        QMetaObject::invokeMethod(
            r, [r] { r->onFrame(); }, Qt::QueuedConnection);
}

}  // namespace

void SoftwareRenderer::onFrame() {
    // Cleared before the update call, so an update that arrives during it queues another onFrame.
    m_shared->updatePending = false;
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->context)
        return;
    if (mpv().render_context_update(m_shared->context) & MPV_RENDER_UPDATE_FRAME) {
        ++m_frames;
        emit frameReady();
    }
}

QImage SoftwareRenderer::render(QSize size) {
    if (size.isEmpty()) {
        const auto s = m_player->state();
        // With no size given, the player's reported picture size is used; without one there is
        // nothing to draw.
        if (!s.width || !s.height || *s.width <= 0 || *s.height <= 0)
            return {};
        size = QSize(*s.width, *s.height);
    }
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->context)
        return {};
    QImage image(size, QImage::Format_RGBX8888);
    int wh[2] = {size.width(), size.height()};
    size_t stride = size_t(image.bytesPerLine());
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, wh},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv().render_context_render(m_shared->context, params) < 0)
        return {};
    return image;
}

}  // namespace vexaro

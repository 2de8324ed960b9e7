#include "views/contents/playback_services.h"

#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"

namespace vexaro {

namespace {

template <typename T>
T* registered() {
    ServiceRegistry& registry = ServiceRegistry::instance();
    return registry.isRegistered<T>() ? &registry.get<T>() : nullptr;
}

}  // namespace

void PlaybackServices::fillDefaults() {
    if (!storage)
        storage = registered<StorageRepository>();
    if (!playerRepository)
        playerRepository = registered<PlayerRepository>();
    if (!barServices.storage)
        barServices.storage = storage;
    if (!barServices.playerRepository)
        barServices.playerRepository = playerRepository;
    if (!askYesNo) {
        askYesNo = [](QWidget* context, const QString& title, const QString& message, qreal height,
                      std::function<void()> onYes) {
            UtilRepository::showYesNoAlertDialog(context, std::move(onYes), message, title, height);
        };
    }
    if (!toast)
        toast = [](QWidget* context, const QString& text) { UtilRepository::showToast(context, text); };
    if (!makeVideoView) {
        makeVideoView = [](std::shared_ptr<VideoController> controller, VideoViewOptions options, QWidget* parent) {
            return new VideoView(std::move(controller), std::move(options), parent);
        };
    }
}

}  // namespace vexaro

/*
 * Fills the empty slots of the playback service bundle with the application's own repositories and
 * helpers, and turns the player repository's stored subtitle settings into a subtitle view
 * configuration. fillDefaults looks up the two repositories first, so the control bar's services
 * can take them in the same call. storedSubtitles uses fixed values for every setting when no
 * player repository is set.
 */
#include "views/contents/playback_services.h"

#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/texts.h"

namespace vexaro {

// Only null or empty slots are filled, so anything a test set beforehand stays as it is.
void PlaybackServices::fillDefaults() {
    if (!storage)
        storage = ServiceRegistry::instance().find<StorageRepository>();
    if (!playerRepository)
        playerRepository = ServiceRegistry::instance().find<PlayerRepository>();
    // These run after the two lookups above, so the bar gets whichever repositories this bundle
    // ended up with, registry ones included.
    if (!barServices.storage)
        barServices.storage = storage;
    if (!barServices.playerRepository)
        barServices.playerRepository = playerRepository;
    if (!askYesNo) {
        // The wrapper reorders the arguments, because the dialog takes the callback before the
        // message and the title.
        askYesNo = [](QWidget* context, const QString& title, const QString& message, qreal height,
                      std::function<void()> onYes) {
            UtilRepository::showYesNoAlertDialog(context, std::move(onYes), message, title, height);
        };
    }
    if (!toast)
        toast = [](QWidget* context, const QString& text) {
            UtilRepository::showToast(context, text);
        };
    if (!makeVideoView) {
        makeVideoView = [](std::shared_ptr<VideoController> controller, VideoViewOptions options,
                           QWidget* parent) {
            return new VideoView(std::move(controller), std::move(options), parent);
        };
    }
}

}  // namespace vexaro

namespace vexaro {

SubtitleViewConfiguration PlaybackServices::storedSubtitles(QMargins padding) const {
    SubtitleViewConfiguration subtitles;
    PlayerRepository* repository = playerRepository;
    // Without a repository, subtitles are on and 40 pixels, with fixed text and background
    // colours.
    subtitles.visible = repository ? repository->getSubtitleEnabled() : true;
    QFont font = AppFonts::textDarkTheme().titleMedium.font();
    // The stored size is rounded and kept at least 1, e.g. a stored 0.4 rounds to 0 and becomes 1,
    // so a zero or negative size never reaches the font.
    font.setPixelSize(qMax(1, qRound(repository ? repository->getSubtitleSize() : 40.0)));
    subtitles.font = font;
    subtitles.color =
        QColor::fromRgba(repository ? repository->getSubtitleColor(false) : 0xFFFFFFFF);
    subtitles.background =
        QColor::fromRgba(repository ? repository->getSubtitleColor(true) : 0x73000000);
    subtitles.textAlignment = Qt::AlignHCenter;
    subtitles.padding = padding;
    return subtitles;
}

}  // namespace vexaro

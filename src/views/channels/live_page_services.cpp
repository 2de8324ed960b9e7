// The live page's outside services, filled from the service registry when a page is made.

#include "views/channels/channels_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "views/widgets/playlist_no_content/playlist_no_content.h"

namespace vexaro {

// Only the services left empty are filled, so anything set before the call is kept; a lookup that
// finds nothing leaves its slot empty.
void LivePageServices::fillDefaults() {
    if (!bloc)
        if (BlocLocator* locator = BlocLocator::defaultLocator())
            bloc = locator->find<ContentBloc>();
    if (!storage)
        storage = ServiceRegistry::instance().find<StorageRepository>();
    if (!util)
        util = UtilRepository::instance();
    // Without a content repository in the registry the guide fetch stays empty.
    if (!guide) {
        if (ContentRepository* content = ServiceRegistry::instance().find<ContentRepository>())
            guide = [content](QString id) { return content->getPrograms(std::move(id)); };
    }
    // Runs after storage is filled, so playback shares the page's storage unless it was given its
    // own.
    if (!playback.storage)
        playback.storage = storage;
    if (!makeNoContentView)
        makeNoContentView = [](QWidget* parent) { return new PlaylistNoContentView(parent); };
    if (!openCatchUp)
        openCatchUp = defaultOpenCatchUp();
}

// A single function shared by every page, returned by reference so it can be set once;
// fillDefaults copies it, so a page filled before it is set keeps an empty one.
std::function<QCoro::Task<>(QWidget*, ChannelModelPtr)>& LivePageServices::defaultOpenCatchUp() {
    static std::function<QCoro::Task<>(QWidget*, ChannelModelPtr)> open;
    return open;
}

}  // namespace vexaro

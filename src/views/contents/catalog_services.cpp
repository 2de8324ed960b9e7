/*
 * Fills the empty service slots of the catalogue pages from the window's state holders, the
 * service registry and the utility instance. It also finds the route-stack screen a widget is
 * shown in.
 */
#include "views/contents/catalog_services.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/route_stack.h"
#include "shared/kit/screen.h"
#include "views/channels/channels_screen.h"

#include <QDesktopServices>

namespace vexaro {

// The order matters: the locator comes first because the blocs are found through it, and storage
// before the slots that copy it. Slots already set are kept.
void CatalogServices::fillDefaults(const QObject* context) {
    if (!locator)
        locator = BlocLocator::of(context);
    if (locator) {
        if (!bloc)
            bloc = locator->find<ContentBloc>();
        if (!episods)
            episods = locator->find<EpisodsBloc>();
    }
    if (!storage)
        storage = ServiceRegistry::instance().find<StorageRepository>();
    if (!util)
        util = UtilRepository::instance();
    ContentRepository* content = ServiceRegistry::instance().find<ContentRepository>();
    // details and casts stay empty when no ContentRepository is registered.
    if (!details && content)
        details = [content](ContentsType type, QString id) {
            return content->getDetailsReply(type, std::move(id));
        };
    if (!casts && content)
        casts = [content](QString id) { return content->getCasts(std::move(id)); };
    if (!openUrl)
        openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!playback.storage)
        playback.storage = storage;
    // A temporary LivePageServices gets the same holders; only its view factory is kept.
    if (!makeNoContentView) {
        // The same empty-playlist view as the live page's.
        LivePageServices live;
        live.bloc = bloc;
        live.storage = storage;
        live.util = util;
        live.fillDefaults();
        makeNoContentView = live.makeNoContentView;
    }
}

// Starts at widget itself, then walks up its parents. It returns null when none is a screen or
// when widget is null.
kit::Screen* enclosingScreen(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* screen = qobject_cast<kit::Screen*>(w))
            return screen;
    return nullptr;
}

bool isTopScreen(QWidget* widget) {
    kit::Screen* screen = enclosingScreen(widget);
    // False with no screen, no route stack, or another screen on top.
    return screen && screen->routeStack() && screen->routeStack()->top() == screen;
}

}  // namespace vexaro

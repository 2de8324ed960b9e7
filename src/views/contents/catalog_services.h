#pragma once

// What the movie and series pages and the details pages reach outside themselves. Empty slots
// are filled from the window's state holders and the service registry when a page is made;
// tests fill the slots they want to watch.

#include "models/cast_model.h"
#include "models/content_model.h"
#include "models/episod_model.h"
#include "repositories/content/details_reply.h"
#include "shared/utils/contents_type.h"
#include "views/contents/playback_services.h"
#include "views/widgets/list/picture_cache.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>

class QObject;
class QWidget;

namespace vexaro {

class BlocLocator;
class ContentBloc;
class EpisodsBloc;
class StorageRepository;
class UtilRepository;

namespace kit {
class Screen;
}

struct CatalogServices {
    ContentBloc* bloc = nullptr;
    EpisodsBloc* episods = nullptr;
    BlocLocator* locator = nullptr;  // the context of the holders' events
    StorageRepository* storage = nullptr;
    UtilRepository* util = nullptr;
    // The provider's detail reply (ContentRepository::getDetailsReply) and a movie's TMDB cast.
    std::function<QCoro::Task<DetailsReply>(ContentsType type, QString id)> details;
    std::function<QCoro::Task<QList<CastModelPtr>>(QString tmdbId)> casts;
    // Given to the player screens these pages open.
    PlaybackServices playback;
    // Opens a link with the desktop's handler; none: QDesktopServices.
    std::function<void(const QUrl&)> openUrl;
    // The view of a playlist without movies or series; none: an empty page.
    std::function<QWidget*(QWidget* parent)> makeNoContentView;
    // Where posters and cast pictures come from; none: each page keeps its own.
    QPointer<PictureCache> pictures;

    // Fills the empty slots; the holders are those of `context`'s window.
    void fillDefaults(const QObject* context);
};

// The page's own screen on the route stack: `widget` itself or the screen it is shown in.
kit::Screen* enclosingScreen(QWidget* widget);
// Whether that screen is the top route (a late continuation opens nothing under another one).
bool isTopScreen(QWidget* widget);

}  // namespace vexaro

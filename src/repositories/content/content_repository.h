#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "arka/arka.h"

#include "models/cast_model.h"
#include "models/cast_movie_model.h"
#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/program_model.h"
#include "repositories/content/details_reply.h"
#include "repositories/content/list_gate.h"
#include "repositories/content/m3u_parser.h"
#include "shared/http/http_client.h"
#include "shared/http/http_thread.h"
#include "shared/utils/contents_type.h"

namespace vexaro {

class StorageRepository;

// A channel's programme guide. `listed` is false when the provider sent no guide at all (or
// anything failed); an empty guide has `listed` true and no programmes.
struct ProgramGuide {
    bool listed = false;
    QList<ProgramModelPtr> programs;
    // The first programme with start < now < stop; null when none is on air.
    ProgramModelPtr currentProgram;
};

// The catalogue service of the selected playlist: provider lists cached in the playlist's box,
// details, programme guide, M3U lists and TMDB cast. Every operation answers an empty list, map or
// guide when anything fails; nothing is reported. Used from the UI thread; large answers are
// parsed on worker threads, so a load never holds up the UI.
class ContentRepository {
public:
    struct Options {
        // A provider or TMDB request that sends nothing for this long fails.
        std::chrono::milliseconds inactivityTimeout = std::chrono::seconds(30);
        // The bound of a whole request, from sending it to its last byte, so an answer that
        // trickles in ends too: details, guides, TMDB; and the catalogue lists and M3U files,
        // which may be large on a slow line.
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(120);
        std::chrono::milliseconds listTimeout = std::chrono::minutes(15);
    };

    // One catalogue load: the playlist box and the provider address it was started for, and
    // its cancellation, fired when a newer load begins. Its requests and saves never reach
    // another playlist.
    struct CatalogueLoad {
        arka::BoxPtr box;
        QString playerApiUrl;
        std::shared_ptr<Cancellation> cancellation;
        bool cancelled() const { return cancellation->isCancelled(); }
    };
    using CatalogueLoadPtr = std::shared_ptr<const CatalogueLoad>;

    // `storage` must outlive the repository.
    explicit ContentRepository(StorageRepository& storage);
    ContentRepository(StorageRepository& storage, Options options);

    // The cache decision for one list. `data` is the cached JSON text, or "" when the list is
    // to be fetched (the refresh stamp has then been renewed). Nothing when the decision cannot
    // be made. Only for `movie`, `series` and `channel`.
    struct SavedData {
        QString data;
        QString key;
    };
    std::optional<SavedData> getSavedData(ContentsType type, bool forCategories);

    // Binds the list calls that follow (categories, contents, channels, M3U) to the playlist
    // selected now and PLAYER_API_URL as it is now, until the next call, which cancels the
    // earlier load's requests and drops its saves. Without it each call binds itself.
    CatalogueLoadPtr beginLoad();

    // The provider's categories of `movie`, `series` or `channel`, led by the three
    // pseudo-categories; other types give an empty list without a request.
    QCoro::Task<QList<CategoryModelPtr>> getCategories(ContentsType type);
    // All movies (`movie`) or series (`series`), marked with favourites, history and resume points.
    QCoro::Task<QList<ContentModelPtr>> getContents(ContentsType type);
    QCoro::Task<QList<ChannelModelPtr>> getChannels();
    // The provider's detail answer for a movie (`movie`) or a series (any other type).
    QCoro::Task<QJsonObject> getDetails(ContentsType type, QString id);
    // The same, telling an answer that is no JSON from an unreachable provider.
    QCoro::Task<DetailsReply> getDetailsReply(ContentsType type, QString id);
    // Empties the six cached lists and the M3U text of the selected playlist.
    QCoro::Task<> clearLocalContentsData();

    // The programme guide of one live channel, times corrected by TIME_OFFSET; empty, without a
    // request, for an M3U list (IS_M3U).
    QCoro::Task<ProgramGuide> getPrograms(QString streamId);

    // A plain M3U playlist: downloaded once and kept in the playlist's box, parsed at every call.
    QCoro::Task<M3UCatalogue> parseM3U(QString url);

    // TMDB cast of a movie, and the films of one person. Ids must be all digits and TMDB_KEY
    // must be set; otherwise the answer is empty and nothing is asked.
    QCoro::Task<QList<CastModelPtr>> getCasts(QString tmdbId);
    QCoro::Task<QList<CastMovieModelPtr>> getMoviesOfCast(QString personId);
    // As getMoviesOfCast, but a request that could not be made or answered (no key, a bad id, a
    // network failure, a status outside 2xx, a reply that is no JSON object) gives nothing, so
    // that a failure can be told from a person without films.
    QCoro::Task<std::optional<QList<CastMovieModelPtr>>> findMoviesOfCast(QString personId);

    HttpClient& http() { return m_http; }

    // List requests (categories, items, channels, the M3U text) whose answer could not be read:
    // an HTTP error, no answer in time, not the expected kind, or text that does not parse.
    quint64 listFailures() const { return m_listFailures; }

private:
    // The list's JSON text: the cached one as the box holds it, or the answer's bytes.
    struct ListText {
        std::shared_ptr<const std::string> cached;
        std::string fetched;
        QString key;
    };
    QCoro::Task<std::optional<ListText>> listText(CatalogueLoadPtr load, ContentsType type,
                                                  bool forCategories, const QString& action,
                                                  bool acceptText);
    // The newest load, or one bound to the selection now when none has begun.
    CatalogueLoadPtr currentLoad();
    CatalogueLoadPtr makeLoad() const;
    HttpOptions catalogueRequest(const CatalogueLoad& load) const;
    // Whether a cached list is to be fetched again; renews the refresh stamp when it is.
    bool renewIfStale(bool cachedEmpty);
    QCoro::Task<> saveFetched(CatalogueLoadPtr load, QString key, std::string text);
    QCoro::Task<DetailsReply> getObject(QUrl url, bool seriesInfo = false);
    QUrl providerUrl(const QString& action) const;

    HttpClient m_http;
    std::chrono::milliseconds m_listTimeout{0};
    // Whole lists and M3U files arrive on their own thread.
    HttpThread m_lists;
    StorageRepository& m_storage;
    CatalogueLoadPtr m_load;
    quint64 m_listFailures = 0;
    // The movies, series and channels of a load, one at a time from request to written copy.
    ListGate m_itemLists;
};

}  // namespace vexaro

#include "repositories/content/content_repository.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <QCoroFuture>

#include <mutex>

#include "repositories/content/program_guide.h"
#include "repositories/content/provider_lists.h"
#include "repositories/content/pseudo_categories.h"
#include "repositories/content/tmdb_reading.h"
#include "repositories/content/worker.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/storage_values.h"
#include "shared/config/env_config.h"
#include "shared/utils/app_constants.h"

namespace vexaro {

namespace keys = storage_keys;

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

QSet<QString> toSet(const QStringList& ids) { return QSet<QString>(ids.begin(), ids.end()); }

struct ListKeys {
    const char* categories;
    const char* list;
};

std::optional<ListKeys> listKeys(ContentsType type) {
    switch (type) {
    case ContentsType::movie: return ListKeys{keys::kSavedMovieCategories, keys::kSavedMovies};
    case ContentsType::series: return ListKeys{keys::kSavedSeriesCategories, keys::kSavedSeries};
    case ContentsType::channel:
        return ListKeys{keys::kSavedChannelCategories, keys::kSavedChannels};
    default: return std::nullopt;
    }
}

bool isAllDigits(const QString& id) {
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool hasTmdbKey() { return !AppConstants::TMDB_KEY.isEmpty() && AppConstants::TMDB_KEY != u"null"; }

}  // namespace

ContentRepository::ContentRepository(StorageRepository& storage)
    : ContentRepository(storage, Options{}) {}

ContentRepository::ContentRepository(StorageRepository& storage, Options options)
    : m_storage(storage) {
    HttpOptions defaults;
    defaults.inactivityTimeout = options.inactivityTimeout;
    defaults.totalTimeout = options.requestTimeout;
    m_http.setDefaults(std::move(defaults));
    m_listTimeout = options.listTimeout;
}

ContentRepository::CatalogueLoadPtr ContentRepository::makeLoad() const {
    auto load = std::make_shared<CatalogueLoad>();
    load->box = m_storage.dataBox();
    load->playerApiUrl = AppConstants::PLAYER_API_URL;
    load->cancellation = std::make_shared<Cancellation>();
    return load;
}

ContentRepository::CatalogueLoadPtr ContentRepository::beginLoad() {
    if (m_load)
        m_load->cancellation->cancel();
    m_load = makeLoad();
    return m_load;
}

ContentRepository::CatalogueLoadPtr ContentRepository::currentLoad() {
    return m_load ? m_load : makeLoad();
}

HttpOptions ContentRepository::catalogueRequest(const CatalogueLoad& load) const {
    HttpOptions options = m_http.defaults();
    options.maxBodyBytes = kCatalogueMaxBodyBytes;
    options.totalTimeout = m_listTimeout;
    options.cancellation = load.cancellation;
    return options;
}

QUrl ContentRepository::providerUrl(const QString& action) const {
    return QUrl(AppConstants::PLAYER_API_URL + QStringLiteral("&action=") + action);
}

bool ContentRepository::renewIfStale(bool cachedEmpty) {
    const int period = m_storage.contentUpdatePeriod();
    const QString stampText = m_storage.getCoreData(key(keys::kSavedContentUpdateDate));
    const QDateTime now = QDateTime::currentDateTime();

    bool stale = cachedEmpty || stampText.isEmpty();
    if (!stale) {
        // An unreadable stamp counts as no stamp: otherwise one bad write would keep every later
        // load failing, since only a refresh writes the stamp again.
        if (const auto stamp = storage_values::parseUpdateStamp(stampText)) {
            const qint64 wholeHours = stamp->secsTo(now) / 3600;
            stale = wholeHours >= 24LL * period;
        } else {
            stale = true;
        }
    }
    if (stale)
        m_storage.setSavedContentUpdateDate(now);
    return stale;
}

std::optional<ContentRepository::SavedData> ContentRepository::getSavedData(ContentsType type,
                                                                            bool forCategories) {
    const auto names = listKeys(type);
    if (!names)
        return std::nullopt;
    SavedData saved;
    saved.key = key(forCategories ? names->categories : names->list);
    const QString cached = m_storage.getStringData(saved.key);
    if (!renewIfStale(cached.isEmpty()))
        saved.data = cached;
    return saved;
}

QCoro::Task<std::optional<ContentRepository::ListText>> ContentRepository::listText(
    CatalogueLoadPtr load, ContentsType type, bool forCategories, const QString& action,
    bool acceptText) {
    const auto names = listKeys(type);
    if (!names || load->cancelled())
        co_return std::nullopt;
    const QString cacheKey = key(forCategories ? names->categories : names->list);
    // The stored text is shared, not copied: a cached list can be a hundred megabytes.
    std::shared_ptr<const std::string> cached =
        co_await m_storage.getStoredText(load->box, cacheKey);
    if (load->cancelled())
        co_return std::nullopt;
    if (!renewIfStale(!cached || cached->empty()))
        co_return ListText{std::move(cached), {}, cacheKey};
    cached.reset();
    // Named, not temporaries of the co_await: GCC 12 can destroy those twice.
    const QUrl url(load->playerApiUrl + QStringLiteral("&action=") + action);
    const HttpOptions options = catalogueRequest(*load);
    HttpThread::Answer answer = co_await m_lists.get(url, options);
    if (load->cancelled()) {
        releaseOnWorker(std::move(answer.body));
        co_return std::nullopt;
    }
    if (!answer.reply.ok() || (!acceptText && !answer.reply.isJson())) {
        ++m_listFailures;
        releaseOnWorker(std::move(answer.body));
        co_return std::nullopt;
    }
    co_return ListText{nullptr, std::move(answer.body), cacheKey};
}

QCoro::Task<> ContentRepository::saveFetched(CatalogueLoadPtr load, QString key, std::string text) {
    // A load that a newer one replaced keeps nothing.
    if (text.empty())
        co_return;
    if (load->cancelled()) {
        releaseOnWorker(std::move(text));
        co_return;
    }
    co_await m_storage.saveStringDataUtf8(load->box, std::move(key), std::move(text));
}

namespace {

// What a worker hands back: the models, and the answer's own text when it is to be cached.
template <typename Model>
struct Parsed {
    std::optional<ParsedList<Model>> list;
    std::string cacheText;
};

// Parses the cached text in place, or the fetched one, which then becomes the text to cache.
template <typename Model, typename Fn>
Parsed<Model> parseListText(std::shared_ptr<const std::string> cached, std::string fetched, Fn fn) {
    Parsed<Model> out;
    if (fetched.empty()) {
        if (cached)
            out.list = fn(std::string_view(*cached));
        return out;
    }
    out.list = fn(std::string_view(fetched));
    // The cache keeps the answer as it came, so a cached load gives what the fresh one gave.
    if (out.list && out.list->arraySize > 0)
        out.cacheText = std::move(fetched);
    return out;
}

// A fetched list's text, set aside in a file of its own and mapped, so that the box can take the
// text itself while the list is read from the file.
struct SetAside {
    std::shared_ptr<QTemporaryFile> file;
    std::string_view text;  // the file's mapping
};

std::optional<SetAside> setAside(const std::string& text) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return std::nullopt;
    // What a process that ended in the middle of a read left behind, swept once a process. A file
    // in use elsewhere is not that old: a read takes seconds.
    static std::once_flag swept;
    std::call_once(swept, [&dir] {
        const QDateTime stale = QDateTime::currentDateTime().addSecs(-3600);
        for (const QFileInfo& left :
             QDir(dir).entryInfoList({QStringLiteral("list-??????")}, QDir::Files))
            if (left.lastModified() < stale)
                QFile::remove(left.filePath());
    });
    auto file = std::make_shared<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("list-XXXXXX")));
    if (!file->open() || file->write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file->flush())
        return std::nullopt;
    const uchar* map = file->map(0, qint64(text.size()));
    if (!map)
        return std::nullopt;
    return SetAside{std::move(file),
                    std::string_view(reinterpret_cast<const char*>(map), text.size())};
}

// Reads a large list's text into models on a worker with `read`, which takes a std::string_view
// or a ReadOnceText. A fetched text is written to the box before it is read, and the read gives
// its pages back as it goes: the text, whole, and the models it becomes are never in memory
// together. A stored text of the caller's own is read once likewise. Nothing when the text is
// no list or the load was replaced; a fetched text that gave no list is not kept.
template <typename Model, typename Read>
QCoro::Task<std::optional<ParsedList<Model>>> readLargeList(
    StorageRepository& storage, ContentRepository::CatalogueLoadPtr load,
    std::shared_ptr<const std::string> cached, std::string fetched, QString key, Read read) {
    std::optional<ParsedList<Model>> list;
    if (fetched.empty()) {
        const bool stored = cached && !cached->empty();
        // getStoredText reads into a string of its own: once read, nobody needs it.
        auto job = runOnWorker(
            [cached = std::move(cached), &read]() mutable -> std::optional<ParsedList<Model>> {
                if (!cached)
                    return std::nullopt;
                if (cached.use_count() != 1)
                    return read(std::string_view(*cached));
                std::optional<ParsedList<Model>> out = read(ReadOnceText{*cached});
                cached.reset();
                return out;
            });
        list = co_await job;
        // A stored copy that gives no list (a write cut short by a crash) is not read again: the
        // next load asks for the list.
        if (stored && !list && !load->cancelled()) {
            auto clearing = storage.saveStringDataUtf8(load->box, key, std::string());
            co_await clearing;
        }
    } else {
        auto aside = runOnWorker([fetched = std::move(fetched)]() mutable {
            std::optional<SetAside> copy = setAside(fetched);
            return std::pair(std::move(fetched), std::move(copy));
        });
        std::pair<std::string, std::optional<SetAside>> setAsideText = co_await aside;
        std::string& text = setAsideText.first;
        std::optional<SetAside>& copy = setAsideText.second;
        if (!copy) {
            // No room for the file: read in memory, then write what gave a list.
            auto job = runOnWorker([text = std::move(text), &read]() mutable {
                return parseListText<Model>(nullptr, std::move(text), read);
            });
            Parsed<Model> parsed = co_await job;
            list = std::move(parsed.list);
            if (list && !load->cancelled() && !parsed.cacheText.empty()) {
                auto saving =
                    storage.saveStringDataUtf8(load->box, key, std::move(parsed.cacheText));
                co_await saving;
            } else
                releaseOnWorker(std::move(parsed.cacheText));
        } else {
            // A load that a newer one replaced keeps and reads nothing.
            if (load->cancelled()) {
                releaseOnWorker(std::move(text));
                releaseOnWorker(std::move(copy));
                co_return std::nullopt;
            }
            auto saving = storage.saveStringDataUtf8(load->box, key, std::move(text));
            co_await saving;
            auto job = runOnWorker([copy = std::move(copy), &read]() mutable {
                std::optional<ParsedList<Model>> out = read(ReadOnceText{copy->text});
                copy.reset();
                return out;
            });
            list = co_await job;
            // The box keeps only a list (not "[]"), as when the text was written after its read.
            if ((!list || list->arraySize == 0) && !load->cancelled()) {
                auto clearing = storage.saveStringDataUtf8(load->box, key, std::string());
                co_await clearing;
            }
        }
    }
    if (load->cancelled()) {
        // Models of a replaced load are freed off this thread.
        releaseOnWorker(std::move(list));
        co_return std::nullopt;
    }
    co_return list;
}

}  // namespace

QCoro::Task<QList<CategoryModelPtr>> ContentRepository::getCategories(ContentsType type) {
    QString action;
    switch (type) {
    case ContentsType::movie: action = QStringLiteral("get_vod_categories"); break;
    case ContentsType::series: action = QStringLiteral("get_series_categories"); break;
    case ContentsType::channel: action = QStringLiteral("get_live_categories"); break;
    default: co_return {};
    }
    const CatalogueLoadPtr load = currentLoad();
    auto text = co_await listText(load, type, true, action, true);
    if (!text)
        co_return {};
    const QString cacheKey = text->key;
    auto job = runOnWorker(
        [cached = std::move(text->cached), fetched = std::move(text->fetched)]() mutable {
            return parseListText<CategoryModelPtr>(
                std::move(cached), std::move(fetched),
                [](std::string_view json) { return categoriesFromJson(json); });
        });
    text.reset();
    auto parsed = co_await job;
    if (load->cancelled()) {
        // Models and text of a replaced load are freed off this thread.
        releaseOnWorker(std::move(parsed));
        co_return {};
    }
    if (!parsed.list) {
        ++m_listFailures;
        co_return {};
    }
    co_await saveFetched(load, cacheKey, std::move(parsed.cacheText));
    QList<CategoryModelPtr> categories = std::move(parsed.list->items);
    insertPseudoCategories(categories, type);
    co_return categories;
}

QCoro::Task<QList<ContentModelPtr>> ContentRepository::getContents(ContentsType type) {
    if (type != ContentsType::movie && type != ContentsType::series)
        co_return {};
    const bool movie = type == ContentsType::movie;
    const CatalogueLoadPtr load = currentLoad();
    // Held until the text is parsed and written, and the models are what is left of it.
    const ListGate::Pass pass = co_await m_itemLists.enter();
    auto text = co_await listText(
        load, type, false, movie ? QStringLiteral("get_vod_streams") : QStringLiteral("get_series"),
        true);
    if (!text)
        co_return {};
    ListMarks marks;
    marks.favorites = toSet(m_storage.getFavoriteContents(load->box, type));
    marks.watched = toSet(m_storage.getWatchedContents(load->box, type));
    marks.resume = m_storage.getIds(load->box, key(keys::kContinueWatchMovies));
    // Named, not temporaries of the co_await: GCC 12 can destroy those twice.
    auto read = [marks = std::move(marks), type](auto json) {
        return contentsFromJson(json, type, marks);
    };
    auto reading =
        readLargeList<ContentModelPtr>(m_storage, load, std::move(text->cached),
                                       std::move(text->fetched), text->key, std::move(read));
    text.reset();
    std::optional<ParsedList<ContentModelPtr>> list = co_await reading;
    if (load->cancelled())
        co_return {};
    if (!list) {
        ++m_listFailures;
        co_return {};
    }
    co_return std::move(list->items);
}

QCoro::Task<QList<ChannelModelPtr>> ContentRepository::getChannels() {
    // Live streams are taken only when they arrive as JSON; a text answer gives no channels.
    const CatalogueLoadPtr load = currentLoad();
    const ListGate::Pass pass = co_await m_itemLists.enter();
    auto text = co_await listText(load, ContentsType::channel, false,
                                  QStringLiteral("get_live_streams"), false);
    if (!text)
        co_return {};
    ListMarks marks;
    marks.favorites = toSet(m_storage.getFavoriteContents(load->box, ContentsType::channel));
    marks.watched = toSet(m_storage.getWatchedContents(load->box, ContentsType::channel));
    // Named, not temporaries of the co_await: GCC 12 can destroy those twice.
    auto read = [marks = std::move(marks)](auto json) { return channelsFromJson(json, marks); };
    auto reading =
        readLargeList<ChannelModelPtr>(m_storage, load, std::move(text->cached),
                                       std::move(text->fetched), text->key, std::move(read));
    text.reset();
    std::optional<ParsedList<ChannelModelPtr>> list = co_await reading;
    if (load->cancelled())
        co_return {};
    if (!list) {
        ++m_listFailures;
        co_return {};
    }
    co_return std::move(list->items);
}

QCoro::Task<DetailsReply> ContentRepository::getObject(QUrl url, bool seriesInfo) {
    HttpReply reply = co_await m_http.get(url);
    if (!reply.ok() || !reply.isJson())
        co_return DetailsReply{};
    auto job = runOnWorker([body = std::move(reply.body), seriesInfo]() mutable -> DetailsReply {
        const qsizetype bytes = body.size();
        // Ratings and similar reals are shown as written ("7.0", not 7).
        const std::optional<QJsonDocument> document = jsonKeepingNumberText(body);
        if (!document) {
            // One bad episode costs only itself: the rest of the series is read around it.
            if (seriesInfo)
                if (std::optional<QJsonObject> info = seriesInfoFromJson(body))
                    return DetailsReply{std::move(*info), false, bytes};
            return DetailsReply{{}, true, bytes};
        }
        if (!document->isObject())
            return DetailsReply{{}, false, bytes};
        return DetailsReply{document->object(), false, bytes};
    });
    co_return co_await job;
}

QCoro::Task<QJsonObject> ContentRepository::getDetails(ContentsType type, QString id) {
    DetailsReply reply = co_await getDetailsReply(type, std::move(id));
    co_return std::move(reply.object);
}

QCoro::Task<DetailsReply> ContentRepository::getDetailsReply(ContentsType type, QString id) {
    // The id comes from the provider's lists: encoded, so that it cannot add query items.
    const QString value = QString::fromLatin1(QUrl::toPercentEncoding(id));
    const QString action = type == ContentsType::movie
                               ? QStringLiteral("get_vod_info&vod_id=") + value
                               : QStringLiteral("get_series_info&series_id=") + value;
    co_return co_await getObject(providerUrl(action), type != ContentsType::movie);
}

QCoro::Task<> ContentRepository::clearLocalContentsData() {
    for (const char* name :
         {keys::kSavedMovieCategories, keys::kSavedSeriesCategories, keys::kSavedChannelCategories,
          keys::kSavedMovies, keys::kSavedSeries, keys::kSavedChannels, keys::kSavedM3uData})
        m_storage.saveStringData(key(name), QString());
    co_return;
}

QCoro::Task<ProgramGuide> ContentRepository::getPrograms(QString streamId) {
    // An M3U list has no provider account to ask: its guide would be a request with empty or
    // refused credentials.
    if (AppConstants::IS_M3U)
        co_return ProgramGuide{};
    HttpReply reply = co_await m_http.get(
        providerUrl(QStringLiteral("get_simple_data_table&stream_id=") + streamId));
    if (!reply.ok() || !reply.isJson())
        co_return ProgramGuide{};
    const qint64 offset = AppConstants::TIME_OFFSET;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto job = runOnWorker(
        [body = reply.body, offset, now] { return programGuideFromJson(body, offset, now); });
    co_return co_await job;
}

QCoro::Task<M3UCatalogue> ContentRepository::parseM3U(QString url) {
    const QString cacheKey = key(keys::kSavedM3uData);
    const CatalogueLoadPtr load = currentLoad();
    if (load->cancelled())
        co_return M3UCatalogue{};
    // Read, unprotected and saved on workers: the stored text is protected and can be large.
    std::shared_ptr<const std::string> text = co_await m_storage.getStoredText(load->box, cacheKey);
    if (load->cancelled())
        co_return M3UCatalogue{};
    if (!text || text->empty()) {
        const HttpOptions options = catalogueRequest(*load);
        HttpThread::Answer answer = co_await m_lists.get(QUrl(url), options);
        if (load->cancelled() || !answer.reply.ok() || answer.reply.isJson()) {
            if (!load->cancelled())
                ++m_listFailures;
            releaseOnWorker(std::move(answer.body));
            co_return M3UCatalogue{};
        }
        // Kept in UTF-8: the store keeps no other text, and a list in a legacy encoding or
        // UTF-16 would lose its letters there.
        auto decoding = runOnWorker([body = std::move(answer.body)]() mutable {
            std::optional<std::string> utf8 = m3uTextAsUtf8(body);
            if (utf8)
                std::string().swap(body);
            return std::make_shared<const std::string>(utf8 ? std::move(*utf8) : std::move(body));
        });
        text = co_await decoding;
        if (load->cancelled()) {
            releaseOnWorker(std::move(text));
            co_return M3UCatalogue{};
        }
        // An empty download is not kept, so the next load asks again.
        if (!text->empty())
            co_await m_storage.saveStringDataUtf8(load->box, cacheKey, text);
        if (load->cancelled()) {
            releaseOnWorker(std::move(text));
            co_return M3UCatalogue{};
        }
    }
    const arka::BoxPtr& box = load->box;
    M3UMarks marks;
    marks.favoriteMovies = toSet(m_storage.getFavoriteContents(box, ContentsType::movie));
    marks.watchedMovies = toSet(m_storage.getWatchedContents(box, ContentsType::movie));
    marks.favoriteSeries = toSet(m_storage.getFavoriteContents(box, ContentsType::series));
    marks.watchedSeries = toSet(m_storage.getWatchedContents(box, ContentsType::series));
    marks.favoriteEpisods = toSet(m_storage.getFavoriteContents(box, ContentsType::episod));
    marks.watchedEpisods = toSet(m_storage.getWatchedContents(box, ContentsType::episod));
    marks.favoriteChannels = toSet(m_storage.getFavoriteContents(box, ContentsType::channel));
    marks.watchedChannels = toSet(m_storage.getWatchedContents(box, ContentsType::channel));
    const bool someText = text && !text->empty();
    auto job = runOnWorker([text = std::move(text), marks = std::move(marks)]() mutable {
        M3UCatalogue catalogue =
            parseM3UText(QByteArrayView(text->data(), qsizetype(text->size())), marks);
        text.reset();
        return catalogue;
    });
    text.reset();
    M3UCatalogue catalogue = co_await job;
    if (load->cancelled()) {
        releaseOnWorker(std::move(catalogue));
        co_return M3UCatalogue{};
    }
    // A text that gives nothing is a list that could not be read, said as for any other; its
    // copy is not read again, so the next load asks for the list.
    if (someText && catalogue.isEmpty()) {
        ++m_listFailures;
        auto clearing = m_storage.saveStringDataUtf8(load->box, cacheKey, std::string());
        co_await clearing;
    }
    co_return catalogue;
}

QCoro::Task<QList<CastModelPtr>> ContentRepository::getCasts(QString tmdbId) {
    if (!isAllDigits(tmdbId) || !hasTmdbKey())
        co_return {};
    const QUrl url(EnvConfig::instance().value(QStringLiteral("TMDB_API_URL")) +
                   QStringLiteral("/3/movie/") + tmdbId + QStringLiteral("/credits?api_key=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(AppConstants::TMDB_KEY)) +
                   QStringLiteral("&language=en-US"));
    HttpReply reply = co_await m_http.get(url);
    if (!reply.ok() || !reply.isJson())
        co_return {};
    auto job = runOnWorker([body = std::move(reply.body)]() mutable {
        return castMembersFromJson(std::move(body)).value_or(QList<CastModelPtr>{});
    });
    co_return co_await job;
}

QCoro::Task<QList<CastMovieModelPtr>> ContentRepository::getMoviesOfCast(QString personId) {
    co_return (co_await findMoviesOfCast(std::move(personId))).value_or(QList<CastMovieModelPtr>{});
}

QCoro::Task<std::optional<QList<CastMovieModelPtr>>> ContentRepository::findMoviesOfCast(
    QString personId) {
    if (!isAllDigits(personId) || !hasTmdbKey())
        co_return std::nullopt;
    const QUrl url(EnvConfig::instance().value(QStringLiteral("TMDB_API_URL")) +
                   QStringLiteral("/3/person/") + personId +
                   QStringLiteral("/movie_credits?api_key=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(AppConstants::TMDB_KEY)) +
                   QStringLiteral("&language=en-US"));
    HttpReply reply = co_await m_http.get(url);
    if (!reply.ok() || !reply.isJson())
        co_return std::nullopt;
    auto job = runOnWorker(
        [body = std::move(reply.body)]() mutable { return castMoviesFromJson(std::move(body)); });
    co_return co_await job;
}

}  // namespace vexaro

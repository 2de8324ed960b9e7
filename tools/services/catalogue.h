#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

#include <optional>

namespace vexaro::services {

// Which catalogue a provider serves.
enum class Flavor {
    Normal,  // a small believable catalogue
    Large,   // 200,000 channels, 300,000 movies, 50,000 series, generated on demand
    Loose,   // the normal catalogue with loosely typed values, as sloppy providers send them
};

struct Account {
    QString username;
    QString password;
};

// The provider's catalogue, written straight to JSON or M3U text. Every item is a pure function
// of its index, so the large catalogue is deterministic and needs no storage until asked for;
// whole lists are built once and kept. Safe to use from several threads.
class Catalogue {
public:
    Catalogue(Flavor flavor, QString baseUrl);

    Flavor flavor() const { return m_flavor; }
    int liveCount() const;
    int movieCount() const;
    int seriesCount() const;

    // Player API lists; an empty `categoryId` means every category.
    QByteArray liveCategories() const;
    QByteArray vodCategories() const;
    QByteArray seriesCategories() const;
    QByteArray liveStreams(const QString& categoryId = {}) const;
    QByteArray vodStreams(const QString& categoryId = {}) const;
    QByteArray seriesList(const QString& categoryId = {}) const;
    // Details of one item; nothing for an unknown id (providers answer "[]" then).
    std::optional<QByteArray> vodInfo(const QString& id) const;
    // `withEpisodes` false leaves out "episodes", as some providers do.
    std::optional<QByteArray> seriesInfo(const QString& id, bool withEpisodes = true) const;
    // The guide of a channel around `nowUtc`, with wall-clock times on a clock running
    // `clockOffset` seconds ahead of UTC. Nothing for an unknown channel.
    std::optional<QByteArray> guide(const QString& streamId, qint64 nowUtc,
                                    qint64 clockOffset) const;
    // The whole catalogue as an M3U list with stream URLs of `account`: with the tvg- and group
    // attributes when `extended` ("m3u_plus"), else names alone ("m3u").
    QByteArray m3u(const Account& account, bool extended = true) const;
    // A small list in Windows-1251, as many regional providers still send: the first four
    // channels, three in the groups "Спорт" and "Детям" and one titled "Футбол, прямой эфир" by
    // its line alone (its address spelled "HTTP://"), the first episodes of the adjacent series
    // "Тьма" and "Сеть" and the film "Брат". Every Cyrillic letter is one byte that is no UTF-8:
    // read as UTF-8, the two groups and the two series titles are alike.
    QByteArray m3uCp1251(const Account& account) const;

    bool hasChannel(const QString& id) const;
    bool hasMovie(const QString& id) const;
    bool hasEpisode(const QString& id) const;
    // A movie's container extension; "" for an unknown movie.
    QString movieExtension(const QString& id) const;
    static constexpr const char* kEpisodeExtension = "mp4";
    // Whether a recording of channel `streamId` starts at `start` ("yyyy-MM-dd:HH-mm" on a clock
    // `clockOffset` seconds ahead of UTC) and lasts `minutes`: one archived programme of the
    // guide, whole, already over at `nowUtc`.
    bool catchUpFits(const QString& streamId, const QString& start, int minutes, qint64 nowUtc,
                     qint64 clockOffset) const;

    // TMDB-like answers; nothing for an unknown id.
    // `castSize` entries in "cast" (TMDB lists a few dozen; a stress answer, 100,000).
    std::optional<QByteArray> tmdbMovieCredits(const QString& movieId, int castSize = 6) const;
    // Titles and overviews in `language` (an ISO 639-1 code, with or without a region).
    std::optional<QByteArray> tmdbPersonCredits(const QString& personId,
                                                const QString& language = "en-US") const;
    // A person TMDB knows who played in no film: an empty "cast".
    static constexpr int kPersonWithoutFilms = 999999;

    // Picture paths, relative to the server ("/images/...").
    static QString picturePath(const QString& kind, const QString& id);

private:
    int liveCategoryCount() const;
    int vodCategoryCount() const;
    int seriesCategoryCount() const;
    int seasonsOf(int series) const;
    int episodesOf(int series, int season) const;
    int episodeId(int series, int season, int episode) const;
    std::optional<int> channelIndex(const QString& id) const;
    std::optional<int> movieIndex(const QString& id) const;
    std::optional<int> seriesIndex(const QString& id) const;

    QString liveCategoryName(int c) const;
    QString vodCategoryName(int c) const;
    QString seriesCategoryName(int c) const;
    QString liveCategoryId(int c) const;
    QString vodCategoryId(int c) const;
    QString seriesCategoryId(int c) const;
    int liveCategoryOf(int i) const;
    int movieCategoryOf(int i) const;
    int seriesCategoryOf(int i) const;
    QString channelName(int i) const;
    QString movieName(int i) const;
    QString seriesName(int i) const;
    int channelId(int i) const;
    int movieId(int i) const;
    int seriesId(int i) const;
    bool hasArchive(int i) const;

    void writeChannel(QByteArray& out, int i) const;
    void writeMovie(QByteArray& out, int i) const;
    void writeSeries(QByteArray& out, int i) const;
    QByteArray categories(int count, QString (Catalogue::*id)(int) const,
                          QString (Catalogue::*name)(int) const) const;
    QByteArray cached(const QString& key, const std::function<QByteArray()>& build) const;

    Flavor m_flavor;
    QString m_base;
    mutable QMutex m_mutex;
    mutable QHash<QString, QByteArray> m_cache;
};

}  // namespace vexaro::services

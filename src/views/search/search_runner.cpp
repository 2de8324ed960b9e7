/*
 * Runs searches on the global thread pool and hands the results back to the UI thread through
 * queued calls on qApp. setCatalogue builds a SearchIndex on a worker and tags each build with a
 * token, so only the newest build is kept. search bumps a generation counter that is mirrored into
 * an atomic the jobs poll, so stale jobs stop and stale answers are ignored. start matches
 * channels, movies and series in turn, narrowing each row to its previous hits when the new
 * lower-cased text contains the old one.
 */
#include "views/search/search_runner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace vexaro::search {

SearchRunner::SearchRunner(QObject* parent) : QObject(parent) {}

SearchRunner::~SearchRunner() {
    // Jobs still running see a generation that is never theirs and stop.
    m_latest->store(~quint64(0));
    releaseIndex();
}

void SearchRunner::releaseIndex() {
    // The stored answers hold positions into the old lists, so they are dropped together with the
    // index.
    m_answered = {};
    if (m_index)
        QThreadPool::globalInstance()->start(
            [index = std::move(m_index)]() mutable { index.reset(); });
    m_index.reset();
}

void SearchRunner::setCatalogue(QList<ChannelModelPtr> channels, QList<ContentModelPtr> movies,
                                QList<ContentModelPtr> series) {
    const bool same =
        channels.constData() == m_channels.constData() && channels.size() == m_channels.size() &&
        movies.constData() == m_movies.constData() && movies.size() == m_movies.size() &&
        series.constData() == m_series.constData() && series.size() == m_series.size();
    // Once any build has started, m_indexToken stays non-zero, so the same lists never trigger a
    // second build.
    if (same && (m_index || m_indexToken))
        return;
    m_channels = std::move(channels);
    m_movies = std::move(movies);
    m_series = std::move(series);
    releaseIndex();
    // Generation 0 means no search has run yet. Otherwise the running search is invalidated, and
    // start() replays it once the new index arrives.
    if (m_generation > 0) {
        ++m_generation;
        m_latest->store(m_generation);
        m_pendingRows = 0;
        m_waitingForIndex = true;
    }
    const quint64 token = ++m_indexToken;
    QPointer<SearchRunner> self(this);
    // The lists are shared copies; the titles are read and lower-cased on the worker.
    QThreadPool::globalInstance()->start(
        [self, token, channels = m_channels, movies = m_movies, series = m_series] {
            auto made = SearchIndex::make(channels, movies, series);
            QMetaObject::invokeMethod(
                qApp,
                [self, token, made]() mutable {
                    // A build that finishes after the runner is gone, or after a newer build
                    // began, is freed off the UI thread instead of kept.
                    if (!self || token != self->m_indexToken) {
                        QThreadPool::globalInstance()->start(
                            [made = std::move(made)]() mutable { made.reset(); });
                        return;
                    }
                    self->m_index = std::move(made);
                    if (self->m_waitingForIndex) {
                        self->m_waitingForIndex = false;
                        self->start();
                    }
                },
                Qt::QueuedConnection);
        });
}

void SearchRunner::search(QString text, bool favoritesMode) {
    m_text = std::move(text);
    m_favorites = favoritesMode;
    ++m_generation;
    m_latest->store(m_generation);
    m_pendingRows = 0;
    // Without an index the text is only remembered; the index callback calls start() for it.
    if (!m_index) {
        m_waitingForIndex = true;
        return;
    }
    start();
}

void SearchRunner::start() {
    const quint64 generation = m_generation;
    std::shared_ptr<const LikedMasks> liked;
    // The liked flags are copied on the UI thread, because they change in place on the models.
    if (m_favorites)
        liked = std::make_shared<LikedMasks>(LikedMasks::of(m_channels, m_movies, m_series));
    const QString needle = m_text.toLower();
    // Favourites are matched in full: the liked flags may have changed since the last answer.
    std::array<Positions, 3> within;
    // Example: the last movie answer was for "ab" with hits {3, 7, 12}, so for "abc" the movie
    // scan looks only at those three positions. An empty earlier needle never narrows.
    if (!m_favorites)
        for (std::size_t r = 0; r < 3; ++r)
            if (m_answered[r].hits && !m_answered[r].needle.isEmpty() &&
                needle.contains(m_answered[r].needle))
                within[r] = m_answered[r].hits;
    m_pendingRows = 3;
    QPointer<SearchRunner> self(this);
    auto latest = m_latest;
    QThreadPool::globalInstance()->start([self, latest, generation, index = m_index, liked, needle,
                                          within, favorites = m_favorites] {
        const struct {
            ContentsType type;
            const std::vector<QString>* titles;
            const std::vector<bool>* liked;
        } rows[] = {
            {ContentsType::channel, &index->channels, liked ? &liked->channels : nullptr},
            {ContentsType::movie, &index->movies, liked ? &liked->movies : nullptr},
            {ContentsType::series, &index->series, liked ? &liked->series : nullptr},
        };
        MatchScope scope;
        // Captured by reference, which holds because the closure lives only inside this job.
        scope.stopped = [&] { return latest->load() != generation; };
        for (std::size_t r = 0; r < 3; ++r) {
            if (scope.stopped())
                return;  // a newer text took over
            scope.within = within[r].get();
            Positions hits = std::make_shared<const std::vector<int>>(
                matchRow(*rows[r].titles, needle, favorites, rows[r].liked, scope));
            // Checked again after the scan, because a stopped matchRow returns an empty list that
            // must not reach the UI.
            if (scope.stopped())
                return;
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, r, type = rows[r].type, needle, favorites,
                 hits = std::move(hits)] {
                    // Answers from an older generation, or for a destroyed runner, are dropped
                    // when they arrive.
                    if (!self || generation != self->m_generation)
                        return;
                    --self->m_pendingRows;
                    if (!favorites)
                        self->m_answered[r] = {needle, hits};
                    if (self->m_onRow)
                        self->m_onRow(type, hits);
                    // self is checked again because the row handler ran in between and may have
                    // destroyed the runner.
                    if (self && self->m_pendingRows == 0 && self->m_onDone)
                        self->m_onDone();
                },
                Qt::QueuedConnection);
        }
    });
}

}  // namespace vexaro::search

#include "views/search/search_runner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace vexaro::search {

SearchRunner::SearchRunner(QObject* parent) : QObject(parent) {}

SearchRunner::~SearchRunner() {
    // Jobs still running see a generation that is never theirs and stop.
    m_latest->store(~quint64(0));
}

void SearchRunner::setCatalogue(QList<ChannelModelPtr> channels, QList<ContentModelPtr> movies,
                                QList<ContentModelPtr> series) {
    const bool same = channels.constData() == m_channels.constData() && channels.size() == m_channels.size() &&
                      movies.constData() == m_movies.constData() && movies.size() == m_movies.size() &&
                      series.constData() == m_series.constData() && series.size() == m_series.size();
    if (same && (m_index || m_indexToken))
        return;
    m_channels = std::move(channels);
    m_movies = std::move(movies);
    m_series = std::move(series);
    m_index.reset();
    if (m_generation > 0) {
        ++m_generation;
        m_latest->store(m_generation);
        m_pendingRows = 0;
        m_waitingForIndex = true;
    }
    const quint64 token = ++m_indexToken;
    QPointer<SearchRunner> self(this);
    // The titles are copied here (cheap, shared text); lower-casing them runs on the worker.
    QThreadPool::globalInstance()->start(
        [self, token, source = SearchIndex::sourceOf(m_channels, m_movies, m_series)] {
            auto made = SearchIndex::make(source);
            QMetaObject::invokeMethod(
                qApp,
                [self, token, made] {
                    if (!self || token != self->m_indexToken)
                        return;
                    self->m_index = made;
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
    if (!m_index) {
        m_waitingForIndex = true;
        return;
    }
    start();
}

void SearchRunner::start() {
    const quint64 generation = m_generation;
    std::shared_ptr<const LikedMasks> liked;
    if (m_favorites)
        liked = std::make_shared<LikedMasks>(LikedMasks::of(m_channels, m_movies, m_series));
    m_pendingRows = 3;
    QPointer<SearchRunner> self(this);
    auto latest = m_latest;
    QThreadPool::globalInstance()->start([self, latest, generation, index = m_index, liked, text = m_text,
                                          favorites = m_favorites] {
        const struct {
            ContentsType type;
            const std::vector<QString>* titles;
            const std::vector<bool>* liked;
        } rows[] = {
            {ContentsType::channel, &index->channels, liked ? &liked->channels : nullptr},
            {ContentsType::movie, &index->movies, liked ? &liked->movies : nullptr},
            {ContentsType::series, &index->series, liked ? &liked->series : nullptr},
        };
        for (const auto& row : rows) {
            if (latest->load() != generation)
                return;  // a newer text took over
            std::vector<int> hits = matchRow(*row.titles, text, favorites, row.liked);
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, type = row.type, hits = std::move(hits)]() mutable {
                    if (!self || generation != self->m_generation)
                        return;
                    --self->m_pendingRows;
                    if (self->m_onRow)
                        self->m_onRow(type, std::move(hits));
                    if (self && self->m_pendingRows == 0 && self->m_onDone)
                        self->m_onDone();
                },
                Qt::QueuedConnection);
        }
    });
}

}  // namespace vexaro::search

#pragma once

// Runs the search of the newest text off the UI thread. The index of the catalogue is made once per
// catalogue on a worker; every text starts a job that matches the three rows one after the other
// on a worker and hands each row back to the UI thread as soon as it is done, so results show
// progressively. A newer text makes every older job stop and its rows be dropped: the newest text
// wins. A text that holds the last answered one of a row looks only among that row's hits (typing
// on narrows). UI thread only, apart from the jobs.

#include "models/channel_model.h"
#include "models/content_model.h"
#include "shared/utils/contents_type.h"
#include "views/search/search_logic.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vexaro::search {

class SearchRunner : public QObject {
    Q_OBJECT

public:
    // `row` is channel, movie or series; `positions` index the catalogue list of that row.
    using RowHandler = std::function<void(ContentsType row, Positions positions)>;

    explicit SearchRunner(QObject* parent = nullptr);
    ~SearchRunner() override;

    void setRowHandler(RowHandler handler) { m_onRow = std::move(handler); }
    // Called once all three rows of the newest text are in.
    void setDoneHandler(std::function<void()> handler) { m_onDone = std::move(handler); }

    // The catalogue to search; the index is made again only for other lists. A search under way
    // is run again on the new lists, so no position ever names an item of another list.
    void setCatalogue(QList<ChannelModelPtr> channels, QList<ContentModelPtr> movies,
                      QList<ContentModelPtr> series);
    // Starts the search of `text`; an earlier one still running is dropped.
    void search(QString text, bool favoritesMode);

    // The lists the positions handed to the row handler index.
    const QList<ChannelModelPtr>& channels() const { return m_channels; }
    const QList<ContentModelPtr>& movies() const { return m_movies; }
    const QList<ContentModelPtr>& series() const { return m_series; }

    bool indexReady() const { return m_index != nullptr; }
    quint64 generation() const { return m_generation; }
    bool busy() const { return m_pendingRows > 0 || m_waitingForIndex; }

private:
    // The last answer of one row in search mode, for narrowing.
    struct Answered {
        QString needle;  // lower-cased
        Positions hits;
    };

    void start();
    // Drops the index on a worker: freeing a large catalogue's titles takes a while.
    void releaseIndex();

    QList<ChannelModelPtr> m_channels;
    QList<ContentModelPtr> m_movies;
    QList<ContentModelPtr> m_series;
    std::shared_ptr<const SearchIndex> m_index;
    quint64 m_indexToken = 0;
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_generation = 0;
    QString m_text;
    bool m_favorites = false;
    bool m_waitingForIndex = false;
    int m_pendingRows = 0;
    std::array<Answered, 3> m_answered;
    RowHandler m_onRow;
    std::function<void()> m_onDone;
};

}  // namespace vexaro::search

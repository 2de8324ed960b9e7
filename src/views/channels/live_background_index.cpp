#include "views/channels/live_background_index.h"

#include "shared/config/app_teardown.h"

#include <QApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace vexaro::live {

namespace {

struct Waiter {
    QPointer<QObject> object;
    std::function<void(bool)> ready;
};

}  // namespace

QThreadPool& indexPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        // Its tasks answer to the UI thread: they end before the application object.
        AppTeardown::add(+[] { indexPool().waitForDone(); });
        return p;
    }();
    return *pool;
}

void prepareIndex(ChannelSort sort, QObject* waiter, std::function<void(bool sameList)> ready) {
    // Lists waiting for the index in flight; each is told when it is in.
    static QList<Waiter> waiting;
    static quint64 inFlightGeneration = 0;
    static int inFlightSort = -1;
    ChannelIndex& index = ChannelIndex::shared();
    if (index.readyFor(true, sort))
        return;
    if (index.size() < kBackgroundIndexSize) {
        index.categoryCounts();
        return;
    }
    if (std::none_of(waiting.cbegin(), waiting.cend(),
                     [waiter](const Waiter& w) { return w.object == waiter; }))
        waiting.append({waiter, std::move(ready)});
    // The search texts and the counts cost a pass over every title, an order a sort of them:
    // made off the UI thread so that neither opening a large list nor a key waits for them.
    const quint64 generation = index.generation();
    if (inFlightGeneration == generation && inFlightSort == int(sort))
        return;
    inFlightGeneration = generation;
    inFlightSort = int(sort);
    indexPool().start([generation, source = index.source(sort)] {
        ChannelIndex::Precomputed made = ChannelIndex::precompute(source);
        QMetaObject::invokeMethod(
            qApp,
            [generation, made = std::move(made)]() mutable {
                ChannelIndex& index = ChannelIndex::shared();
                index.adopt(generation, std::move(made));
                if (inFlightGeneration == generation) {
                    inFlightGeneration = 0;
                    inFlightSort = -1;
                }
                const QList<Waiter> waiters = std::exchange(waiting, {});
                for (const Waiter& w : waiters)
                    if (w.object)
                        w.ready(index.generation() == generation);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace vexaro::live

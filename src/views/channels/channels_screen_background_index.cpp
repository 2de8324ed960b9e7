// The channel index of a large list, made off the UI thread; the pages waiting for it derive
// their lists again when it is in.

#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "views/channels/channels_screen_constants.h"

#include <QApplication>
#include <QThreadPool>

namespace vexaro {

QThreadPool& ChannelsScreen::indexPool() {
    // A worker of its own: the index is not queued behind other background work.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

void ChannelsScreen::prepareIndex(live::ChannelSort sort) {
    // Pages waiting for the index in flight; each derives again when it is in.
    static QList<QPointer<ChannelsScreen>> waiting;
    static quint64 inFlightGeneration = 0;
    static int inFlightSort = -1;
    if (m_index.readyFor(true, sort))
        return;
    if (m_index.size() < live::kBackgroundIndexSize) {
        m_index.categoryCounts();
        return;
    }
    if (!waiting.contains(this))
        waiting.append(this);
    // The search texts and the counts cost a pass over every title, an order a sort of them:
    // made off the UI thread so that neither opening a large list nor a key waits for them.
    const quint64 generation = m_index.generation();
    if (inFlightGeneration == generation && inFlightSort == int(sort))
        return;
    inFlightGeneration = generation;
    inFlightSort = int(sort);
    indexPool().start([generation, source = m_index.source(sort)] {
        live::ChannelIndex::Precomputed made = live::ChannelIndex::precompute(source);
        QMetaObject::invokeMethod(
            qApp,
            [generation, made = std::move(made)]() mutable {
                live::ChannelIndex& index = live::ChannelIndex::shared();
                index.adopt(generation, std::move(made));
                if (inFlightGeneration == generation) {
                    inFlightGeneration = 0;
                    inFlightSort = -1;
                }
                const QList<QPointer<ChannelsScreen>> pages = std::exchange(waiting, {});
                for (const QPointer<ChannelsScreen>& page : pages) {
                    if (!page || !page->m_services.bloc)
                        continue;
                    const ContentState& state = page->m_services.bloc->state();
                    if (index.generation() == generation)
                        page->recount(state.channels);
                    // Derives the newest state; a page still short of something asks again.
                    if (page->m_awaitingIndex)
                        page->build(state);
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace vexaro

/*
 * Fetches one channel's programme guide by racing the fetch against a single-shot timeout. The
 * first answer for the newest request, while that channel is still selected, stores the rows and
 * marks the guide loaded. A guide with a current programme is also copied into the channel model.
 * clear() lets the next request ask again.
 */
#include "views/channels/live_guide.h"

#include <QTimer>

#include <optional>

namespace vexaro {

LiveGuide::LiveGuide(Fetch fetch, std::chrono::milliseconds timeout, Hooks hooks, QObject* parent)
    : QObject(parent), m_fetch(std::move(fetch)), m_timeout(timeout), m_hooks(std::move(hooks)) {}

void LiveGuide::clear() {
    m_rows = {};
    m_loaded = false;
}

void LiveGuide::request(const ChannelModelPtr& channel) {
    if (m_loaded || !channel)
        return;
    const quint64 request = ++m_request;
    auto finish = [this, request, channel](std::optional<ProgramGuide> guide) {
        // An answer for an earlier request or another channel is dropped.
        if (request != m_request || !m_hooks.selected || channel != m_hooks.selected())
            return;
        // Bumped so that whichever of the fetch or the timeout comes second is dropped.
        ++m_request;
        if (guide) {
            m_rows = live::guideRows(*guide);
            if (m_rows.current) {
                channel->programs = m_rows.rows;
                channel->currentProgram = m_rows.current;
            }
        }
        m_loaded = true;
        if (m_hooks.answered)
            m_hooks.answered();
    };
    QTimer::singleShot(m_timeout, this, [finish] { finish(std::nullopt); });
    if (!m_fetch) {
        // With no fetch the answer is an empty guide at once; the pending timeout is then dropped
        // by the bumped counter.
        finish(ProgramGuide{});
        return;
    }
    QCoro::connect(m_fetch(channel->id), this, [finish](ProgramGuide guide) {
        finish(std::optional<ProgramGuide>(std::move(guide)));
    });
}

}  // namespace vexaro

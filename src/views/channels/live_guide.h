#pragma once

// The programme guide of the live page's selected channel: asked for once per selection,
// answered or given up after a timeout, and the programme rows the pane shows.

#include "models/channel_model.h"
#include "repositories/content/content_repository.h"
#include "views/channels/widgets/channel_list_logic.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

namespace vexaro {

class LiveGuide : public QObject {
    Q_OBJECT

public:
    // The programme guide of a channel id; none: every request answers without a guide.
    using Fetch = std::function<QCoro::Task<ProgramGuide>(QString channelId)>;
    struct Hooks {
        // The channel selected now: an answer for another one is dropped.
        std::function<ChannelModelPtr()> selected;
        // The guide of the selected channel answered, or its time ran out.
        std::function<void()> answered;
    };

    // A request that has not answered after `timeout` counts as answered without a guide.
    LiveGuide(Fetch fetch, std::chrono::milliseconds timeout, Hooks hooks,
              QObject* parent = nullptr);

    // Asks for the guide of `channel`, unless one was loaded since the last clear(). An answer
    // to an earlier request is dropped.
    void request(const ChannelModelPtr& channel);
    // Forgets the rows (another selection): the next request asks again.
    void clear();
    // Rows worked out from the channel's own programmes.
    void setRows(live::GuideRows rows) { m_rows = std::move(rows); }

    const QList<ProgramModelPtr>& rows() const { return m_rows.rows; }
    bool loaded() const { return m_loaded; }

private:
    Fetch m_fetch;
    std::chrono::milliseconds m_timeout;
    Hooks m_hooks;
    live::GuideRows m_rows;
    bool m_loaded = false;
    quint64 m_request = 0;
};

}  // namespace vexaro

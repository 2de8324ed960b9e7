// The preview pane under the player: the channel's title, its programme lines from the guide,
// and the favourite and catch-up buttons.

#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "views/channels/channels_screen_constants.h"
#include "views/channels/widgets/program_item.h"

#include <QCoroTask>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

// Asks the guide for the selected channel's programmes once per selection, since each selection
// clears m_guideLoaded. A timeout, a missing guide service and the real answer all call finish,
// and whichever comes first wins.
void ChannelsScreen::getPrograms() {
    if (m_guideLoaded || !m_selectedChannel)
        return;
    const quint64 request = ++m_guideRequest;
    const ChannelModelPtr channel = m_selectedChannel;
    auto finish = [this, request, channel](std::optional<ProgramGuide> guide) {
        // An answer for an earlier request or another channel is dropped.
        if (request != m_guideRequest || channel != m_selectedChannel)
            return;
        // Bumping the counter makes whichever of the timeout or the answer arrives second see a
        // mismatch and return.
        ++m_guideRequest;
        if (guide) {
            const live::GuideRows rows = live::guideRows(*guide);
            m_programRows = rows.rows;
            m_currentProgram = rows.current;
            if (rows.current) {
                // Rows are stored on the channel only when one is on air; closeFullWindow reads
                // them back from there.
                channel->programs = rows.rows;
                channel->currentProgram = rows.current;
            }
        }
        m_guideLoaded = true;
        updatePane();
        if (m_fullWindow && m_full)
            m_full->setParams(playerParams(false));
    };
    // If the guide never answers, finish runs with no guide and the pane is completed with empty
    // rows.
    QTimer::singleShot(m_services.guideTimeout, this, [finish] { finish(std::nullopt); });
    if (!m_services.guide) {
        // Without a guide service, an empty guide ends the request at once.
        finish(ProgramGuide{});
        return;
    }
    QCoro::connect(m_services.guide(channel->id), this,
                   [finish](ProgramGuide guide) { finish(std::optional<ProgramGuide>(std::move(guide))); });
}

// Shows or hides every pane widget depending on whether a channel is selected. It then sets the
// title, the favourite text and the heart icon, and remakes the programme rows when they differ.
void ChannelsScreen::updatePane() {
    const bool any = m_selectedChannel != nullptr;
    m_previewArea->setVisible(any);
    m_title->setVisible(any);
    m_favorite->setVisible(any);
    m_catchUp->setVisible(any);
    m_programBox->setVisible(any);
    if (!any)
        return;
    m_title->setText(m_selectedChannel->title);
    // Six lines for the title when there are no programme rows, otherwise two, plus 4 px; e.g. a
    // line spacing of 20 gives 124 or 44.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * (m_programRows.isEmpty() ? 6 : 2) + 4);
    if (const AppLocalizations* l = AppLocalizations::of(this))
        m_favorite->setText(m_selectedChannel->liked ? l->remove_favorites() : l->add_to_favorite());
    m_heart->setText(QString(QChar(m_selectedChannel->liked ? material::favorite : live::kHeartOutline)));

    // The rows are remade only when the programmes changed.
    QList<ProgramModelPtr> shown = m_programRows.mid(0, live::kShownPrograms);
    QList<ProgramModelPtr> current;
    for (ProgramItem* item : m_programBox->findChildren<ProgramItem*>(Qt::FindDirectChildrenOnly))
        current.append(item->program());
    // The programme pointers already shown are compared with the first kShownPrograms ones, so
    // repeated calls keep the existing items.
    if (current == shown)
        return;
    for (ProgramItem* item : m_programBox->findChildren<ProgramItem*>(Qt::FindDirectChildrenOnly))
        delete item;
    for (int i = 0; i < shown.size(); ++i)
        m_programLayout->addWidget(new ProgramItem(shown[i], i == 0, m_services.util, m_programBox));
}

// The flag is toggled through the holder, not on the model here. m_needsRefresh makes the next
// build re-derive the lists, so the favourites category and this button follow the new flag.
void ChannelsScreen::onFavorite() {
    if (!m_selectedChannel || !m_services.bloc)
        return;
    m_services.bloc->liked(ContentsType::channel, m_selectedChannel->id, !m_selectedChannel->liked);
    m_needsRefresh = true;
}

// The preview is switched off before catch-up opens and back on after the open task ends, but only
// if the page still exists; the task checks its QPointer after the await.
void ChannelsScreen::onCatchUp() {
    if (!m_selectedChannel || !m_services.openCatchUp)
        return;
    m_previewActive = false;
    updatePlayers();
    QPointer<ChannelsScreen> self(this);
    auto run = [](QPointer<ChannelsScreen> self, std::function<QCoro::Task<>(QWidget*, ChannelModelPtr)> open,
                  ChannelModelPtr channel) -> QCoro::Task<> {
        co_await open(self.data(), channel);
        if (!self)
            co_return;
        self->m_previewActive = true;
        self->updatePlayers();
    };
    // The empty continuation only starts the task; nothing waits for it.
    QCoro::connect(run(self, m_services.openCatchUp, m_selectedChannel), this, [] {});
}

}  // namespace vexaro

#pragma once

#include "blocs/bloc/bloc.h"
#include "blocs/episods/episods_event.h"
#include "blocs/episods/episods_reading.h"
#include "blocs/episods/episods_state.h"

#include <QStringList>

#include <functional>

namespace vexaro {

class PlayerRepository;
class StorageRepository;

// The seasons and episodes of the one series the user has open.
class EpisodsBloc : public Bloc<EpisodsState, EpisodsEvent> {
public:
    // The name of an unnamed season in the interface language, from its number.
    using SeasonLabel = std::function<QString(const QString& number)>;

    // The repositories must outlive the holder.
    EpisodsBloc(PlayerRepository& player, StorageRepository& storage, SeasonLabel seasonLabel = {},
                QObject* parent = nullptr);

    // `replyBytes`: the size of the answer `info` was read from, when known.
    void loadEpisods(BlocLocator* context, ContentModelPtr content, QJsonObject info,
                     qsizetype replyBytes = 0);
    void searchTitle(QString title);
    void clearSearch();
    void clear();
    void liked(BlocLocator* context, QString id, bool liked);
    void watched(BlocLocator* context, QString id);
    void addToContinueEpisods(QString id, double progress);
    void removeFromContinueEpisods(QString id);
    void selectEpisod(bool isSeason, int index);

private:
    QCoro::Task<> _onLoadEpisods(const LoadEpisods& event);
    QCoro::Task<> _onSearchTitle(const SearchEpisodsTitle& event);
    QCoro::Task<> _onClearSearch(const ClearEpisodsSearch& event);
    QCoro::Task<> _onClear(const ClearEpisods& event);
    QCoro::Task<> _onLike(const LikedEpisod& event);
    QCoro::Task<> _onWatch(const WatchedEpisod& event);
    QCoro::Task<> _onAddToContinueEpisods(const AddToContinueEpisods& event);
    QCoro::Task<> _onRemoveFromContinueEpisods(const RemoveFromContinueEpisods& event);
    // Publishes WATCHED with the progress of the episode named after the last ":" of `id`.
    void publishProgress(const QString& id, double progress);
    QCoro::Task<> _onSelectEpisod(const SelectEpisod& event);

    void publishWith(EpisodsProcessStatus status, EpisodsState::Changes changes = {}) {
        publish(state().copyWith(status, std::move(changes)));
    }

    quint64 m_loads =
        0;  // loads and clears begun: a reading that finishes after a newer one is dropped
    PlayerRepository& m_player;
    StorageRepository& m_storage;
    SeasonLabel m_seasonLabel;
};

}  // namespace vexaro

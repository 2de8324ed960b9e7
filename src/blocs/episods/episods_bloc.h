#pragma once

#include "blocs/bloc/bloc.h"
#include "blocs/episods/episods_event.h"
#include "blocs/episods/episods_state.h"

#include <QStringList>

#include <functional>

namespace vexaro {

class PlayerRepository;
class StorageRepository;

// Seasons and episodes from a series-information reply, marked from the playlist's lists.
// Throws std::runtime_error when the reply has another shape or a season must be made from a
// key that is no integer. `seasonWord` is the catalogue's "season" message.
struct EpisodsReading {
    QList<SeasonModelPtr> seasons;
    QList<EpisodModelPtr> episods;
};
EpisodsReading readEpisods(const ContentModel& series, const QJsonObject& info, const QStringList& favorites,
                           const QStringList& watched, const QStringList& continueEntries,
                           const QString& seasonWord);

// The seasons and episodes of the one series the user has open.
class EpisodsBloc : public Bloc<EpisodsState, EpisodsEvent> {
public:
    // The message catalogue's "season" in the interface language.
    using SeasonWord = std::function<QString()>;

    // The repositories must outlive the holder.
    EpisodsBloc(PlayerRepository& player, StorageRepository& storage, SeasonWord seasonWord = {},
                QObject* parent = nullptr);

    void loadEpisods(BlocLocator* context, ContentModelPtr content, QJsonObject info);
    void searchTitle(QString title);
    void clearSearch();
    void clear();
    void liked(BlocLocator* context, QString id, bool liked);
    void watched(BlocLocator* context, QString id);
    void addToContinueEpisods(QString id, double progress);
    void selectEpisod(bool isSeason, int index);

private:
    QCoro::Task<> _onLoadEpisods(const LoadEpisods& event);
    QCoro::Task<> _onSearchTitle(const SearchEpisodsTitle& event);
    QCoro::Task<> _onClearSearch(const ClearEpisodsSearch& event);
    QCoro::Task<> _onClear(const ClearEpisods& event);
    QCoro::Task<> _onLike(const LikedEpisod& event);
    QCoro::Task<> _onWatch(const WatchedEpisod& event);
    QCoro::Task<> _onAddToContinueEpisods(const AddToContinueEpisods& event);
    QCoro::Task<> _onSelectEpisod(const SelectEpisod& event);

    void publishWith(EpisodsProcessStatus status, EpisodsState::Changes changes = {}) {
        publish(state().copyWith(status, std::move(changes)));
    }

    PlayerRepository& m_player;
    StorageRepository& m_storage;
    SeasonWord m_seasonWord;
};

}  // namespace vexaro

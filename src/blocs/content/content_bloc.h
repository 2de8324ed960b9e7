#pragma once

#include "blocs/bloc/bloc.h"
#include "blocs/content/content_event.h"
#include "blocs/content/content_state.h"

namespace vexaro {

class ContentSource;
class PlayerRepository;
class StorageRepository;

// The selected playlist's catalogue: categories, movies, series, live channels, the two search
// texts, the selected live category and channel, and the catch-up screen's programmes.
class ContentBloc : public Bloc<ContentState, ContentEvent> {
public:
    // The special category ids kept even without items, in this order.
    static const QStringList kSpecialCategoryIds;

    // The three services must outlive the holder.
    ContentBloc(PlayerRepository& player, StorageRepository& storage, ContentSource& content,
                QObject* parent = nullptr);

    // Adders: each builds its event, adds it and returns before the handler runs.
    void loadContents(QString m3uUrl = QString());
    void searchTitle(bool isMain, QString title);
    void clearSearch(bool isMain);
    void liked(ContentsType contentType, QString id, bool liked);
    void watched(ContentsType contentType, QString id);
    void addToContinueMovies(QString id, double progress);
    void removeFromContinueMovies(QString id);
    void clearLocalContent(BlocLocator* context, ContentsType contentType, QStringList ids);
    void selectChannel(bool isCategory, int index);
    void updatePrograms(QList<ProgramModelPtr> programs);
    void selectProgram(int index);
    void clear();

private:
    QCoro::Task<> _onLoadContents(const LoadContents& event);
    QCoro::Task<> _onSearchTitle(const SearchContentTitle& event);
    QCoro::Task<> _onClearSearch(const ClearContentSearch& event);
    QCoro::Task<> _onLike(const LikedContent& event);
    QCoro::Task<> _onWatch(const WatchedContent& event);
    QCoro::Task<> _onAddToContinueMovies(const AddToContinueMovies& event);
    QCoro::Task<> _onRemoveFromContinueMovies(const RemoveFromContinueMovies& event);
    QCoro::Task<> _onClearLocalContent(const ClearLocalContent& event);
    QCoro::Task<> _onSelectChannel(const SelectChannel& event);
    QCoro::Task<> _onUpdatePrograms(const UpdatePrograms& event);
    QCoro::Task<> _onSelectProgram(const SelectProgram& event);
    QCoro::Task<> _onClear(const ClearContents& event);

    void publishWith(ContentProcessStatus status, ContentState::Changes changes = {}) {
        publish(state().copyWith(status, std::move(changes)));
    }
    // Clears every box: the core one and each playlist's. True when all are empty.
    QCoro::Task<bool> clearAllBoxes(BlocLocator* context);

    PlayerRepository& m_player;
    StorageRepository& m_storage;
    ContentSource& m_content;
    Supersession m_loads;
};

}  // namespace vexaro

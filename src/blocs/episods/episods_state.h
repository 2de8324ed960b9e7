#pragma once

#include "models/episod_model.h"
#include "models/season_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexaro {

enum class EpisodsProcessStatus {
    INIT,
    LOADING,
    LOADED,
    FAILED,
    SEARCH,
    LIKE,
    LIKED,
    WATCH,
    WATCHED,
    SELECT_SEASON,
    SELECTED_SEASON,
    SELECT_EPISOD,
    SELECTED_EPISOD,
};

// The open series: its seasons, the episodes of all seasons in one list, the episode search and
// the chosen season and episode. Every field counts for equality (the two indexes too, so a
// second quick choice is never dropped as equal to the first); models compare by identity.
struct EpisodsState {
    EpisodsProcessStatus status = EpisodsProcessStatus::INIT;
    QList<SeasonModelPtr> seasons;
    QList<EpisodModelPtr> episods;
    QString searchTitle;
    int selectedSeasonIndex = 0;   // index into `seasons`
    int selectedEpisodIndex = -1;  // index into the selected season's episodes; -1 = none

    struct Changes {
        std::optional<QList<SeasonModelPtr>> seasons;
        std::optional<QList<EpisodModelPtr>> episods;
        std::optional<QString> searchTitle;
        std::optional<int> selectedSeasonIndex;
        std::optional<int> selectedEpisodIndex;
    };
    EpisodsState copyWith(EpisodsProcessStatus nextStatus, Changes changes = {}) const {
        EpisodsState next = *this;
        next.status = nextStatus;
        if (changes.seasons)
            next.seasons = std::move(*changes.seasons);
        if (changes.episods)
            next.episods = std::move(*changes.episods);
        if (changes.searchTitle)
            next.searchTitle = std::move(*changes.searchTitle);
        if (changes.selectedSeasonIndex)
            next.selectedSeasonIndex = *changes.selectedSeasonIndex;
        if (changes.selectedEpisodIndex)
            next.selectedEpisodIndex = *changes.selectedEpisodIndex;
        return next;
    }

    // The episodes of the selected season, in list order.
    QList<EpisodModelPtr> selectedSeasonEpisods() const;

    bool operator==(const EpisodsState&) const = default;
};

}  // namespace vexaro

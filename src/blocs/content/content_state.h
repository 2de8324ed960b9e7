#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/program_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexaro {

// Values are only compared with each other; their order means nothing.
enum class ContentProcessStatus {
    INIT,
    LOADING,
    LOADED,
    FAILED,
    SEARCH,
    SEARCHED,
    LIKE,
    LIKED,
    WATCH,
    WATCHED,
    CLEAR,
    CLEARED,
    SELECTED_CATEGORY,
    SELECTED_CONTENT,
    UPDATE_PROGRAMS,
    UPDATED_PROGRAMS,
    SELECT_PROGRAM,
    SELECTED_PROGRAM,
};

// The selected playlist's catalogue as the screens see it. Models are shared by reference:
// lists compare element by element by identity, so a list copied to change a model in place
// equals the old one.
struct ContentState {
    ContentProcessStatus status = ContentProcessStatus::INIT;
    QList<CategoryModelPtr> movieCategories;
    QList<CategoryModelPtr> seriesCategories;
    QList<CategoryModelPtr> channelCategories;
    QList<ContentModelPtr> movies;
    QList<ContentModelPtr> series;
    QList<ChannelModelPtr> channels;
    QString searchTitle;
    QString secondSearchTitle;
    int selectedChannelCategoryIndex = -1;  // -1 = none
    int selectedChannelIndex = -1;          // -1 = none
    std::optional<QList<ProgramModelPtr>> programs;
    int selectedProgramIndex = -1;  // -1 = none
    // The last catalogue load could not read the provider or the list (an error page, a cut-off
    // answer, a time-out): empty lists then mean "unknown", not "the playlist has nothing".
    bool catalogueFailed = false;

    // Fields to replace; an unset one keeps its value (copyWith never makes `programs` absent).
    struct Changes {
        std::optional<QList<CategoryModelPtr>> movieCategories;
        std::optional<QList<CategoryModelPtr>> seriesCategories;
        std::optional<QList<CategoryModelPtr>> channelCategories;
        std::optional<QList<ContentModelPtr>> movies;
        std::optional<QList<ContentModelPtr>> series;
        std::optional<QList<ChannelModelPtr>> channels;
        std::optional<QString> searchTitle;
        std::optional<QString> secondSearchTitle;
        std::optional<int> selectedChannelCategoryIndex;
        std::optional<int> selectedChannelIndex;
        std::optional<QList<ProgramModelPtr>> programs;
        std::optional<int> selectedProgramIndex;
        std::optional<bool> catalogueFailed;
    };

    ContentState copyWith(ContentProcessStatus nextStatus, Changes changes = {}) const;

    // Every field but `programs`. Both search texts and the programme index count, so a second
    // quick search or selection is never dropped as equal to the first.
    bool operator==(const ContentState& other) const;
};

}  // namespace vexaro

/*
 * Builds the next content state from the current one and compares states. copyWith copies the
 * state, sets the new status and replaces only the fields whose Changes entry holds a value. The
 * equality operator compares every field except the programme list.
 */
#include "blocs/content/content_state.h"

namespace vexaro {

namespace {
// Moves the change's value into the field only when the optional is set; an unset change leaves
// the copied value as it was.
template <typename T>
void take(T& field, std::optional<T>& change) {
    if (change)
        field = std::move(*change);
}
}  // namespace

ContentState ContentState::copyWith(ContentProcessStatus nextStatus, Changes changes) const {
    ContentState next = *this;
    // The status is always replaced, even when Changes is empty.
    next.status = nextStatus;
    take(next.movieCategories, changes.movieCategories);
    take(next.seriesCategories, changes.seriesCategories);
    take(next.channelCategories, changes.channelCategories);
    take(next.movies, changes.movies);
    take(next.series, changes.series);
    take(next.channels, changes.channels);
    take(next.searchTitle, changes.searchTitle);
    take(next.secondSearchTitle, changes.secondSearchTitle);
    take(next.selectedChannelCategoryIndex, changes.selectedChannelCategoryIndex);
    take(next.selectedChannelIndex, changes.selectedChannelIndex);
    // `programs` is optional itself, so a set change replaces it and an unset one keeps the old
    // value; a present list therefore never becomes absent through copyWith.
    if (changes.programs)
        next.programs = std::move(*changes.programs);
    take(next.selectedProgramIndex, changes.selectedProgramIndex);
    take(next.catalogueFailed, changes.catalogueFailed);
    return next;
}

bool ContentState::operator==(const ContentState& other) const {
    return status == other.status && movieCategories == other.movieCategories &&
           seriesCategories == other.seriesCategories &&
           channelCategories == other.channelCategories && movies == other.movies &&
           series == other.series && channels == other.channels &&
           searchTitle == other.searchTitle && secondSearchTitle == other.secondSearchTitle &&
           selectedChannelCategoryIndex == other.selectedChannelCategoryIndex &&
           selectedChannelIndex == other.selectedChannelIndex &&
           selectedProgramIndex == other.selectedProgramIndex &&
           catalogueFailed == other.catalogueFailed;
}

}  // namespace vexaro

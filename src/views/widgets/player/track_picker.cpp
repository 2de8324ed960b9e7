/*
 * Filters the player's track list into the entries the picker can show and opens either a toast or
 * the picker dialog. trackChoices keeps the player's order, drops tracks with neither title nor
 * language, and finds the current track. showTrackPicker hands that list to a SetSubtitleWidget
 * inside an alert dialog and maps the chosen row index back to its track.
 */
#include "views/widgets/player/track_picker.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "views/widgets/player_status/set_subtitle_widget.h"

#include <algorithm>

namespace vexaro {

namespace {

// The "no" and "auto" entries are kept even without a title or language, but they do not count as
// a real track.
bool isFixed(const media::Track& t) {
    return t.id == QLatin1String("no") || t.id == QLatin1String("auto");
}

}  // namespace

TrackChoices trackChoices(const QList<media::Track>& offered, const media::Track& current) {
    TrackChoices choices;
    // When only fixed entries are offered, or nothing at all, the result is empty and the caller
    // shows a toast.
    if (std::none_of(offered.begin(), offered.end(),
                     [](const media::Track& t) { return !isFixed(t); }))
        return choices;
    for (const media::Track& t : offered) {
        if (isFixed(t) || !t.title.isEmpty() || !t.language.isEmpty())
            choices.tracks.append(t);
    }
    // indexOf relies on Track equality; the result is -1 when the current track was filtered out
    // or is not offered.
    choices.selected = static_cast<int>(choices.tracks.indexOf(current));
    return choices;
}

void showTrackPicker(QWidget* context, TrackKind kind, const QList<media::Track>& offered,
                     const media::Track& current,
                     std::function<void(const media::Track&)> onSelect) {
    const AppLocalizations* texts = AppLocalizations::of(context);
    TrackChoices choices = trackChoices(offered, current);
    if (choices.tracks.isEmpty()) {
        if (texts)
            UtilRepository::showToast(
                context, kind == TrackKind::audio ? texts->no_audio() : texts->no_subtitle());
        return;
    }
    const QList<media::Track> tracks = choices.tracks;
    // The lambda holds its own copy of the list, and the bounds check drops out-of-range indices.
    auto* picker = new SetSubtitleWidget(tracks, choices.selected, [tracks, onSelect](int index) {
        if (index >= 0 && index < tracks.size() && onSelect)
            onSelect(tracks.at(index));
    });
    UtilRepository::AlertOptions options;
    options.bgColor = QColor::fromRgba(0xFF161C24);
    options.contentPadding = QMargins(5, 0, 5, 15);
    const QString title =
        texts ? (kind == TrackKind::audio ? texts->audio_track() : texts->subtitle()) : QString();
    // Example: 3 tracks give 400 px; 7 or more are capped at 600.
    const qreal height = std::min<qreal>(50.0 * tracks.size() + 250, 600);
    UtilRepository::showAlertDialog(picker, context, title, height, 400, options);
}

}  // namespace vexaro

#pragma once

// The page of one series: backdrop, poster, title and rating, the provider's genre, release
// date, director and plot, the play or resume button with its "S..E.." label, trailer, the season
// picker and favourite, and the row of the selected season's episodes. Seasons, episodes and the
// selection live in EpisodsBloc; the page fills them (provider playlists), selects within them
// and empties them when it is left.

#include "blocs/episods/episods_state.h"
#include "views/contents/detail_screen.h"
#include "views/contents/widgets/content_grid_logic.h"

namespace vexaro {

class EpisodsBloc;

namespace kit {
class LazyListView;
class Overlay;
struct KeyPress;
}  // namespace kit

namespace grid {
class EpisodListModel;
}

class SeriesDetailScreen : public DetailScreen {
    Q_OBJECT

public:
    SeriesDetailScreen(ContentsType contentType, ContentModelPtr content,
                       CatalogServices services = {}, QWidget* parent = nullptr);
    ~SeriesDetailScreen() override;

    void handleKeyboard(const kit::KeyPress& key);
    void goBack() override;
    void selectSeason();
    // Plays the episode at `index` of the selected season (-1: the first, selecting it).
    void onClickEpisod(int index);

    const QList<SeasonModelPtr>& seasons() const { return m_seasons; }
    const QList<EpisodModelPtr>& seasonEpisods() const { return m_episods; }
    int selectedSeasonIndex() const { return m_seasonIndex; }
    int selectedEpisodIndex() const { return m_episodIndex; }
    bool playAllowed() const { return m_playAllowed; }
    QString playText() const;
    QString seasonText() const;
    QString countText() const;
    const grid::SeriesDetails& details() const { return m_details; }
    NormalBtn* playButton() const { return m_play; }
    NormalBtn* seasonButton() const { return m_season; }
    kit::LazyListView* episodView() const { return m_episodView; }
    kit::Overlay* seasonPicker() const;

    void retranslate() override;

private:
    QCoro::Task<> loadDetails();
    QCoro::Task<> resumeSelection();
    QCoro::Task<> playEpisod(int index);
    void rebuild(const EpisodsState& state);
    void applyDetails();

    grid::SeriesDetails m_details;
    QList<SeasonModelPtr> m_seasons;
    QList<EpisodModelPtr> m_episods;
    int m_seasonIndex = 0;
    int m_episodIndex = -1;
    bool m_playAllowed = true;
    bool m_left = false;

    QLabel* m_genre = nullptr;
    QLabel* m_release = nullptr;
    QLabel* m_director = nullptr;
    QLabel* m_plot = nullptr;
    NormalBtn* m_play = nullptr;
    NormalBtn* m_season = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_rule = nullptr;
    kit::LazyListView* m_episodView = nullptr;
    grid::EpisodListModel* m_episodModel = nullptr;
    QPointer<kit::Overlay> m_picker;
};

}  // namespace vexaro

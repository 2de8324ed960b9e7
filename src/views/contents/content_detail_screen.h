#pragma once

// The page of one movie: poster, title, rating, date added, genre and description over the
// provider's cover, Play, Trailer and Favourite, and the cast row from TMDB for a provider
// account. A cast card leads to that person's films once that screen is registered.

#include "models/cast_model.h"
#include "views/contents/detail_screen.h"
#include "views/contents/widgets/content_grid_logic.h"

#include <functional>

namespace vexaro {

namespace kit {
class DelayedFocus;
class LazyListView;
struct KeyPress;
}  // namespace kit

namespace grid {
class CastListModel;
class CastItemDelegate;
}  // namespace grid

class ContentDetailScreen : public DetailScreen {
    Q_OBJECT

public:
    // The screen of a person's films; empty: a cast card opens nothing.
    static std::function<kit::Screen*(CastModelPtr cast)>& castMoviesScreen();

    ContentDetailScreen(ContentsType contentType, ContentModelPtr content,
                        CatalogServices services = {}, QWidget* parent = nullptr);
    ~ContentDetailScreen() override;

    void handleKeyboard(const kit::KeyPress& key);
    void selectCast(int index, bool willScroll = false);
    void onClickCast(int index);
    // Plays the movie in the player screen.
    void goToNext();

    const QList<CastModelPtr>& cast() const { return m_cast; }
    int selectedCast() const { return m_selectedCast; }
    bool inCastRow() const { return m_castRow; }
    bool canNavigate() const { return m_canNavigate; }
    const grid::MovieDetails& details() const { return m_details; }
    QString dateAddedText() const;
    kit::LazyListView* castView() const { return m_castView; }
    NormalBtn* playButton() const { return m_play; }
    QLabel* descriptionLabel() const { return m_description; }
    QLabel* genreLabel() const { return m_genre; }
    QLabel* dateLabel() const { return m_date; }

    void retranslate() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> loadDetails();
    void applyDetails();
    void leaveCastRow();
    QCoro::Task<> pushNext(std::function<kit::Screen*()> build);

    QList<CastModelPtr> m_cast;
    grid::MovieDetails m_details;
    int m_selectedCast = -1;
    bool m_castRow = false;
    bool m_canNavigate = true;

    NormalBtn* m_play = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_genre = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_castHeading = nullptr;
    kit::LazyListView* m_castView = nullptr;
    grid::CastListModel* m_castModel = nullptr;
    grid::CastItemDelegate* m_castDelegate = nullptr;
    kit::DelayedFocus* m_focus = nullptr;
};

}  // namespace vexaro

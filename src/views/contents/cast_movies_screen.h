#pragma once

// The page of one cast member: the films TMDB lists for the person, a panel with the selected
// film (poster, title, release date, rating, overview) and a row of film cards. The films are not
// the playlist's: Find movie looks one up in search by its title; Trailer opens its trailer when
// TMDB gave a video key.

#include "models/cast_model.h"
#include "models/cast_movie_model.h"
#include "shared/kit/push_guard.h"
#include "shared/kit/screen.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace vexaro {

class NormalBtn;

namespace kit {
class DelayedFocus;
class LazyListView;
}  // namespace kit

namespace cast {
class CastMovieListModel;
class CastMovieItem;
class PosterView;
class RatingStars;
}  // namespace cast

// What the page reaches outside itself; empty slots are filled with the application's own.
struct CastMoviesServices {
    // The films of a person, nothing when they could not be loaded
    // (ContentRepository::findMoviesOfCast).
    std::function<QCoro::Task<std::optional<QList<CastMovieModelPtr>>>(QString personId)>
        moviesOfCast;
    // Search opened with a film's title; none: SearchScreen(false, title).
    std::function<kit::Screen*(QString title)> makeSearch;
    // Opens a link with the system's handler.
    std::function<void(const QUrl& url)> openUrl;

    void fillDefaults();
};

class CastMoviesScreen : public kit::Screen {
    Q_OBJECT

public:
    explicit CastMoviesScreen(CastModelPtr cast, CastMoviesServices services = {},
                              QWidget* parent = nullptr);
    ~CastMoviesScreen() override;

    // The video site's watch page of a trailer key, the key percent-encoded.
    static QUrl trailerUrl(const QString& key);
    // voteAverage out of 10 as stars out of 5 (0 when it is no number), and its text ("4.0").
    static double starsOf(const QString& voteAverage);
    static QString starsText(const QString& voteAverage);

    void selectMovie(int index);
    void findMovie(std::optional<int> index = std::nullopt);
    void openYoutubeTrailer();
    void handleKeyboard(const kit::KeyPress& key);
    void goBack();

    const QList<CastMovieModelPtr>& movies() const { return m_movies; }
    const CastMovieModelPtr& selectedMovie() const { return m_selectedMovie; }
    int selectedIndex() const { return m_selectedIndex; }
    bool loading() const { return m_loading; }
    bool canNavigate() const { return m_push.canNavigate(); }
    kit::LazyListView* movieRow() const { return m_row; }
    NormalBtn* findButton() const { return m_find; }
    NormalBtn* trailerButton() const { return m_trailer; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* overviewLabel() const { return m_overview; }
    QLabel* nameLabel() const { return m_name; }
    cast::RatingStars* ratingStars() const { return m_stars; }

    void retranslate() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadMovies();
    void showPanel();
    void layoutSizes();

    CastModelPtr m_cast;
    CastMoviesServices m_services;
    kit::PushGuard m_push;
    QList<CastMovieModelPtr> m_movies;
    CastMovieModelPtr m_selectedMovie;
    int m_selectedIndex = -1;
    bool m_loading = true;

    QStackedLayout* m_body = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_loaded = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_name = nullptr;
    cast::PosterView* m_poster = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_date = nullptr;
    cast::RatingStars* m_stars = nullptr;
    QLabel* m_overview = nullptr;
    NormalBtn* m_find = nullptr;
    NormalBtn* m_trailer = nullptr;
    kit::LazyListView* m_row = nullptr;
    cast::CastMovieListModel* m_model = nullptr;
    cast::CastMovieItem* m_delegate = nullptr;
    kit::DelayedFocus* m_focus = nullptr;
};

}  // namespace vexaro

#pragma once

// What the movie and series pages have in common: the frame with the backdrop under a veil, the
// header with the back arrow, the title and the star bar, the poster beside a column of details,
// the loading mark over the page, the favourite toggle with its toasts and the trailer link.

#include "models/content_model.h"
#include "shared/kit/screen.h"
#include "shared/theme/text_style.h"
#include "shared/utils/contents_type.h"
#include "views/contents/catalog_services.h"
#include "views/contents/widgets/detail_actions.h"

#include <QPointer>

#include <memory>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vexaro {

class BackdropView;
class BackgroundWidget;
class LoadingWidget;
class NormalBtn;
class PictureBox;
class PictureCache;
class RatingBar;
struct PosterPath;

class DetailScreen : public kit::Screen {
    Q_OBJECT

public:
    const ContentModelPtr& content() const { return m_content; }
    ContentsType contentType() const { return m_contentType; }
    bool loading() const { return m_loading; }
    bool liked() const { return m_favorite.liked(); }
    double rating() const { return m_rating; }
    const QString& trailerKey() const { return m_trailer.key(); }
    const QString& backdropUrl() const;
    RatingBar* ratingBar() const { return m_ratingBar; }
    PictureBox* poster() const { return m_poster; }
    NormalBtn* trailerButton() const { return m_trailer.button(); }
    NormalBtn* favoriteButton() const { return m_favorite.button(); }
    QLabel* titleLabel() const { return m_title; }
    bool large() const { return m_large; }

    // The opened tile's poster: it travels from the tile into the page's poster as the page first
    // shows, and the page leaves its own poster's place in it for the way back.
    void setPosterPath(std::shared_ptr<PosterPath> path) { m_posterPath = std::move(path); }

    // Pops the page (Escape and the back arrow).
    virtual void goBack() { leave(); }
    // Flips the favourite, tells the catalogue holder and shows the toast.
    void onLike();
    // Opens the trailer's watch page with the desktop's handler; a failure is ignored.
    void openYoutubeTrailer();

    // The toast a malformed or refused details reply shows, in the interface language.
    static QString failedToast(const QObject* context);

protected:
    DetailScreen(ContentsType contentType, ContentModelPtr content, CatalogServices services,
                 QSize posterLarge, QSize posterSmall, QWidget* parent);

    // The column beside the poster and the part below both; filled by the page.
    QVBoxLayout* detailColumn() const { return m_column; }
    QVBoxLayout* belowLayout() const { return m_below; }
    QWidget* detailPanel() const { return m_panel; }
    void setLoading(bool on);
    void setBackdrop(const QString& url);
    void setTrailer(const QString& key) { m_trailer.setKey(key); }
    // A plain-text label in a style, for provider texts.
    static QLabel* textLabel(const QString& text, const TextStyle& style, QWidget* parent);
    // A line of the details beside the poster (title style, 18), named for the tests.
    QLabel* makeDetailLine(const char* name);
    // The play button with its arrow, named "playButton". While it is shown it takes the
    // keyboard whenever the page itself would, so that the control Enter starts shows its mark.
    NormalBtn* makePlayButton(QWidget* parent, qreal width);
    // After the play button was shown or hidden (`hadFocus`: it held the keyboard before): the
    // keyboard goes to it from the page, and back to the page from a hidden one.
    void playButtonShown(bool hadFocus);
    NormalBtn* makeTrailerButton(QWidget* parent);
    NormalBtn* makeFavoriteButton(QWidget* parent, qreal width);

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

    ContentsType m_contentType;
    ContentModelPtr m_content;
    CatalogServices m_services;
    QPointer<PictureCache> m_ownPictures;
    double m_rating = 0;
    bool m_large = false;
    bool m_started = false;

private:
    void flyPosterIn();

    BackgroundWidget* m_frame = nullptr;
    BackdropView* m_backdrop = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHBoxLayout* m_top = nullptr;
    QLabel* m_title = nullptr;
    RatingBar* m_ratingBar = nullptr;
    PictureBox* m_poster = nullptr;
    QWidget* m_panel = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_below = nullptr;
    LoadingWidget* m_spinner = nullptr;
    FavoriteToggle m_favorite;
    TrailerLink m_trailer;
    NormalBtn* m_playButton = nullptr;
    QSize m_posterLarge, m_posterSmall;
    std::shared_ptr<PosterPath> m_posterPath;
    bool m_loading = false;
};

}  // namespace vexaro

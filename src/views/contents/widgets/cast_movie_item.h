#pragma once

// The pieces of an actor's films page: the film cards as a model with a painting delegate, the
// poster of the selected film and the five-star rating bar.

#include "models/cast_movie_model.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/lazy_list_model.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace vexaro {

namespace live {
class ChannelLogoCache;
}

namespace cast {

class CastMovieListModel : public kit::LazyListModel {
    Q_OBJECT

public:
    using kit::LazyListModel::LazyListModel;

    void setMovies(QList<CastMovieModelPtr> movies);
    int size() const { return int(m_movies.size()); }
    void setPictureCache(live::ChannelLogoCache* cache);

protected:
    int itemCount() const override { return size(); }
    QVariant itemData(int row, int role) const override;

private:
    QList<CastMovieModelPtr> m_movies;
    QPointer<live::ChannelLogoCache> m_pictures;
};

// A film card: the picture covering it (the default picture while it loads), rounded corners,
// an amber 2-px frame and no inner margin when selected, else a faint frame and an inner margin;
// the title in a black box at 45 % across the bottom, centred, at most two lines.
class CastMovieItem : public kit::ItemDelegate {
    Q_OBJECT

public:
    explicit CastMovieItem(QObject* parent = nullptr);
    void setLarge(bool large) { m_large = large; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    bool m_large = false;
    QPixmap m_placeholder;
};

// The poster of the selected film in a rounded grey card; the application logo while it loads.
class PosterView : public QWidget {
    Q_OBJECT

public:
    explicit PosterView(QWidget* parent = nullptr);
    void setUrl(const QString& url);
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_url;
    live::ChannelLogoCache* m_cache;
    QPixmap m_logo;
};

// Five stars, 20 across and 5 apart, filled in amber to `value` out of 5 (halves allowed), the
// rest drawn as outlines; not touchable.
class RatingStars : public QWidget {
    Q_OBJECT

public:
    explicit RatingStars(QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    // Full stars, whether a half follows.
    int fullStars() const;
    bool halfStar() const;

    QSize sizeHint() const override { return {5 * 20 + 4 * 5, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
};

}  // namespace cast
}  // namespace vexaro

#pragma once

// The two buttons of the movie and series pages that keep a state of their own: the favourite
// heart and the trailer link. The page makes them where its layout wants them and says what a
// press does.

#include <QString>

#include <utility>

class QLabel;
class QWidget;

namespace vexaro {

class NormalBtn;

// The heart button: a filled red heart while liked, an outline in white else.
class FavoriteToggle {
public:
    explicit FavoriteToggle(bool liked = false) : m_liked(liked) {}

    bool liked() const { return m_liked; }
    NormalBtn* button() const { return m_button; }
    // The button `width` wide, named "favoriteButton", drawn as the state is.
    NormalBtn* make(QWidget* parent, qreal width);
    void flip();

private:
    void refresh();

    bool m_liked;
    QLabel* m_heart = nullptr;
    NormalBtn* m_button = nullptr;
};

// The trailer button, named "trailerButton", shown while there is a trailer key.
class TrailerLink {
public:
    explicit TrailerLink(QString key = {}) : m_key(std::move(key)) {}

    const QString& key() const { return m_key; }
    NormalBtn* button() const { return m_button; }
    NormalBtn* make(QWidget* parent, const QString& text);
    void setKey(const QString& key);

private:
    QString m_key;
    NormalBtn* m_button = nullptr;
};

}  // namespace vexaro

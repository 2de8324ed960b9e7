#pragma once

// The poster shared by a tile and a details page: as the page opens, the poster travels from the
// tile's place into the page's poster card, drawn over the window, and the page's own poster
// shows once it has landed; as the page closes it travels back to the tile.

#include "views/contents/widgets/detail_parts.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QVariantAnimation;

namespace vexaro {

// What the grid hands to the details page it opens, and what the page leaves for the way back.
// Rectangles are global; an empty one means "not on screen".
struct PosterPath {
    QString tag;  // "content-" + the item's id
    QString url;
    QRect tile;
    QRect poster;  // the page's poster when the page was last shown
};

class PosterFlight : public PictureBox {
    Q_OBJECT

public:
    static constexpr int kDurationMs = 300;

    // Flies over `window` from `from` to `to` (global); `landed` runs when it ends, or at once
    // when there is nothing to fly. The flight deletes itself.
    static PosterFlight* fly(QWidget* window, PictureCache* cache, const QString& url,
                             const QRect& from, const QRect& to, std::function<void()> landed);

    // In the window's coordinates.
    QRect from() const { return m_from; }
    QRect to() const { return m_to; }

private:
    PosterFlight(QWidget* window, PictureCache* cache, const QRect& from, const QRect& to);

    QRect m_from, m_to;
};

}  // namespace vexaro

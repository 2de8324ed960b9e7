/*
 * Backs the playlist grid. PlaylistGridModel exposes the playlists as rows plus one trailing add
 * tile, and PlaylistItemDelegate paints each row only from the model's roles, never touching the
 * playlists directly. setPlaylists resets the whole model, while setFocusedRow and setTexts signal
 * dataChanged for just the rows they affect, so the view repaints without rebuilding. The
 * connected playlist is matched by id, the focused tile by row number.
 */
#include "views/playlist/playlist_item.h"

#include "shared/theme/texts.h"
#include "views/playlist/playlist_logic.h"

#include <QPainter>
#include <QPainterPath>

namespace vexaro {

namespace {
constexpr QRgb kAccent = 0xFF7000E1;
constexpr QRgb kAmber = 0xFFFFC107;
constexpr QRgb kBadgeBlue = 0xFF1E88E5;
}  // namespace

// A full reset, because the rows and the connected id can both change at once; 3 playlists give 4
// rows, with the add tile last.
void PlaylistGridModel::setPlaylists(QList<PlayListModelPtr> playlists, QString selectedId) {
    beginResetModel();
    m_playlists = std::move(playlists);
    m_selectedId = std::move(selectedId);
    endResetModel();
}

// Repaints only the old and the new focused tile; -1 or a row past the end fails the range check,
// so clearing focus with -1 repaints just the old tile.
void PlaylistGridModel::setFocusedRow(int row) {
    const int old = m_focused;
    m_focused = row;
    for (int r : {old, row})
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r), index(r), {FocusedRole});
}

// Every row shows one of these texts (the add label, the protected text, the badge), so all rows
// are signalled, with no role list, meaning all roles.
void PlaylistGridModel::setTexts(Texts texts) {
    m_texts = std::move(texts);
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

// One row more than the playlists for the add tile, so an empty list still shows a single tile; a
// valid parent has no children in this flat list.
int PlaylistGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_playlists.size()) + 1;
}

// The row equal to the playlist count is the add tile: with 2 playlists, rows 0 and 1 are
// playlists and row 2 adds. Rows outside 0..count give an empty QVariant.
QVariant PlaylistGridModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row > m_playlists.size())
        return {};
    const bool add = row == m_playlists.size();
    switch (role) {
    case AddTileRole: return add;
    case FocusedRole: return row == m_focused;
    case Qt::DisplayRole:
    case TitleRole: return add ? m_texts.addPlaylist : m_playlists[row]->title;
    case UrlRole:
        if (add)
            return QString();
        // A protected playlist shows the protected text instead of any URL; the others show their
        // URL with the password replaced by dots.
        return m_playlists[row]->isProtect ? m_texts.protectedText
                                           : playlist::maskedUrl(m_playlists[row]->url);
    case ConnectedRole:
        // An empty selected id marks no tile as connected, so a playlist whose id is also empty is
        // not taken for the current one.
        return !add && !m_selectedId.isEmpty() && m_playlists[row]->id == m_selectedId;
    // The same badge text for every row; paint draws it only on connected tiles.
    case BadgeRole: return m_texts.connected;
    default: return {};
    }
}

// Each row spans the view's width and is the tile height plus one gap high (120 + 15 = 135); the
// gap stays empty below the tile.
QSize PlaylistItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kTileHeight + kGap};
}

void PlaylistItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const TextTheme& theme = AppFonts::textDarkTheme();
    const bool focused = index.data(PlaylistGridModel::FocusedRole).toBool();
    const bool connected = index.data(PlaylistGridModel::ConnectedRole).toBool();
    const bool add = index.data(PlaylistGridModel::AddTileRole).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The tile leaves kGap free on the right, and an unfocused tile shrinks 5 px on each side: a
    // 300 px wide cell gives a 285 × 120 tile when focused and 275 × 110 otherwise.
    QRectF tile(option.rect.left(), option.rect.top(), option.rect.width() - kGap, kTileHeight);
    if (!focused)
        tile.adjust(5, 5, -5, -5);

    // The faint light edge above left stands for the tile's raised look.
    painter->setPen(QPen(QColor(255, 255, 255, 61), 0.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(tile.adjusted(-0.5, -0.5, 0.5, 0.5), 8, 8);

    QColor fill = QColor::fromRgba(kAccent);
    fill.setAlphaF(focused ? 0.5 : 0.3);
    // The keyboard's tile wears a plain white frame, so it reads apart from the amber frame of the
    // connected playlist; on the connected tile the amber one sits just inside it.
    const QRectF body = tile.adjusted(1, 1, -1, -1);
    painter->setPen(focused     ? QPen(Qt::white, 2)
                    : connected ? QPen(QColor::fromRgba(kAmber), 2)
                                : QPen(Qt::NoPen));
    painter->setBrush(fill);
    painter->drawRoundedRect(body, 8, 8);
    if (focused && connected) {
        painter->setPen(QPen(QColor::fromRgba(kAmber), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(body.adjusted(3, 3, -3, -3), 6, 6);
    }

    if (add) {
        const QString label = index.data(PlaylistGridModel::TitleRole).toString();
        const QFont font = theme.titleMedium.font();
        const qreal textHeight = QFontMetricsF(font).height();
        // The plus circle (40), a 10 px gap and one text line form a block centred vertically;
        // with an 18 px line the block is 68 high and starts 34 above the centre.
        const qreal total = 40 + 10 + textHeight;
        const QPointF top(tile.center().x(), tile.center().y() - total / 2);
        QColor circle = QColor::fromRgba(kAccent);
        circle.setAlphaF(0.5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(circle);
        painter->drawEllipse(QRectF(top.x() - 20, top.y(), 40, 40));
        painter->setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // The plus sign: a 24 px horizontal bar through the circle's centre (top + 20) and a 24 px
        // vertical bar from top + 8 to top + 32.
        painter->drawLine(QPointF(top.x() - 12, top.y() + 20), QPointF(top.x() + 12, top.y() + 20));
        painter->drawLine(QPointF(top.x(), top.y() + 8), QPointF(top.x(), top.y() + 32));
        painter->setFont(font);
        painter->setPen(Qt::white);
        // The label starts 50 below the block top, past the circle and the gap, and is centred
        // across the whole tile width.
        painter->drawText(QRectF(tile.left(), top.y() + 50, tile.width(), textHeight),
                          Qt::AlignCenter, label);
        // The add tile has no URL or badge; the restore is still needed before the early return to
        // balance the save above.
        painter->restore();
        return;
    }

    // The text area sits 15 px in from the left and right, 12 from the top and 10 from the bottom.
    const QRectF inner = tile.adjusted(15, 12, -15, -10);
    // The font is picked through fontFor with the title text, then forced to 20 px, so every title
    // has the same size.
    QFont titleFont = theme.titleLarge.fontFor(index.data(PlaylistGridModel::TitleRole).toString());
    titleFont.setPixelSize(20);
    const QFontMetricsF titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(Qt::white);
    // Titles and URLs are elided on the right at the text area's width, so each stays on one line.
    const QString title = titleMetrics.elidedText(
        index.data(PlaylistGridModel::TitleRole).toString(), Qt::ElideRight, inner.width());
    painter->drawText(QRectF(inner.left(), inner.top(), inner.width(), titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, title);

    const QFont urlFont = theme.bodyMedium.font();
    const QFontMetricsF urlMetrics(urlFont);
    painter->setFont(urlFont);
    painter->setPen(QColor(255, 255, 255, 179));
    const QString url = urlMetrics.elidedText(index.data(PlaylistGridModel::UrlRole).toString(),
                                              Qt::ElideRight, inner.width());
    // The URL line sits 5 px below the title line.
    painter->drawText(QRectF(inner.left(), inner.top() + titleMetrics.height() + 5, inner.width(),
                             urlMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, url);

    if (connected) {
        QFont badgeFont = theme.bodySmall.font();
        const QFontMetricsF badgeMetrics(badgeFont);
        const QString badge = index.data(PlaylistGridModel::BadgeRole).toString();
        // The badge is anchored to the text area's bottom left, 16 px wider and 6 px taller than
        // its text: text 60 px wide gives a 76 px box.
        const QRectF box(inner.left(), inner.bottom() - badgeMetrics.height() - 6,
                         badgeMetrics.horizontalAdvance(badge) + 16, badgeMetrics.height() + 6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(kBadgeBlue));
        painter->drawRoundedRect(box, 4, 4);
        painter->setFont(badgeFont);
        painter->setPen(Qt::white);
        painter->drawText(box, Qt::AlignCenter, badge);
    }
    painter->restore();
}

}  // namespace vexaro

#pragma once

#include "models/play_list_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

namespace vexaro {

// The tiles of the playlist grid: the playlists in list order, then the add tile.
class PlaylistGridModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role : int {
        TitleRole = Qt::UserRole + 1,  // QString
        UrlRole,                       // QString: the masked URL, or the `protected` text
        ConnectedRole,                 // bool: the current playlist
        FocusedRole,                   // bool: the screen's focused tile
        AddTileRole,                   // bool
        BadgeRole,                     // QString: the `connected` text
    };

    struct Texts {
        QString protectedText;
        QString connected;
        QString addPlaylist;
    };

    using QAbstractListModel::QAbstractListModel;

    void setPlaylists(QList<PlayListModelPtr> playlists, QString selectedId);
    void setFocusedRow(int row);
    void setTexts(Texts texts);

    int playlistCount() const { return int(m_playlists.size()); }
    const QList<PlayListModelPtr>& playlists() const { return m_playlists; }
    int focusedRow() const { return m_focused; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<PlayListModelPtr> m_playlists;
    QString m_selectedId;
    Texts m_texts;
    int m_focused = -1;
};

// Paints one tile from the model's roles: 120 high, radius 8, the accent fill at 30 % (50 %
// and 5 px larger on each side when focused), an amber border on the current playlist.
class PlaylistItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kTileHeight = 120;
    static constexpr int kGap = 15;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace vexaro

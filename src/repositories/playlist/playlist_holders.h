#pragma once

#include "models/notification_model.h"
#include "models/play_list_model.h"
#include "models/theme_model.h"

#include <QList>
#include <QString>

namespace vexaro {

// What the portal client needs of the state holders: the playlists and the selection, the
// themes, the notifications, the catalogue and the account expiry. The composition root hands
// it over the holders of the window (PlayListBloc, ThemeBloc, NotificationBloc, ContentBloc,
// UserBloc); tests hand it a fake. It plays the part of the element tree's context in the
// repository's operations.
class PlaylistHolders {
public:
    virtual ~PlaylistHolders() = default;

    // PlayListBloc's current playlists (empty before the first list) and selected id ("" none).
    virtual QList<PlayListModelPtr> playlists() const = 0;
    virtual QString selectedPlaylistId() const = 0;
    virtual void updatePlayLists(QList<PlayListModelPtr> playlists) = 0;
    // `alreadySelected`: the caller has done the selection; the holder only records it.
    virtual void selectPlayList(const QString& playlistId, bool alreadySelected) = 0;

    virtual void loadThemes(QList<ThemeModelPtr> themes) = 0;
    virtual void updateNotifications(QList<NotificationModelPtr> notifications) = 0;

    // ContentBloc: loads the provider's catalogue ("" ) or the M3U list at `m3uUrl`.
    virtual void loadContents(const QString& m3uUrl) = 0;
    // ContentBloc: empties the catalogue.
    virtual void clearContents() = 0;

    // UserBloc: the provider account's expiry after a login.
    virtual void updateExpired(const QString& expireAt) = 0;
};

}  // namespace vexaro

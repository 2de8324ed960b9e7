#pragma once

#include "repositories/playlist/playlist_holders.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace vexaro {
class BlocLocator;
}

namespace vexaro::views {

// The state holders of the window as the portal client sees them.
//
// One of these is made for each splash screen's start-up run and carries that run's token:
// once a newer splash screen has started its own run, the older one is stale, and everything it
// would still hand to the holders (playlists, themes, a selection, a catalogue load) is dropped,
// so a run left behind by an earlier splash does nothing when it finally answers. Reads always
// reach the holders.
class ShellHolders final : public QObject, public PlaylistHolders {
    Q_OBJECT

public:
    // `isCurrent` tells whether this run still counts; empty: it always does.
    ShellHolders(BlocLocator& locator, std::function<bool()> isCurrent = {},
                 QObject* parent = nullptr);

    bool isCurrent() const { return !m_isCurrent || m_isCurrent(); }
    // Whether this run has made its playlist selection (the step before the home screen).
    bool selected() const { return m_selected; }

    QList<PlayListModelPtr> playlists() const override;
    QString selectedPlaylistId() const override;
    void updatePlayLists(QList<PlayListModelPtr> playlists) override;
    void selectPlayList(const QString& playlistId, bool alreadySelected) override;
    void loadThemes(QList<ThemeModelPtr> themes) override;
    void updateNotifications(QList<NotificationModelPtr> notifications) override;
    void loadContents(const QString& m3uUrl) override;
    void clearContents() override;
    void updateExpired(const QString& expireAt) override;

private:
    QPointer<BlocLocator> m_locator;
    std::function<bool()> m_isCurrent;
    bool m_selected = false;
};

}  // namespace vexaro::views

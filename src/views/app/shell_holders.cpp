/*
 * Forwards the portal client's calls to the window's state holders found on the locator, each
 * write gated by this run's isCurrent check. Both reads look up PlayListBloc on every call and
 * answer an empty list or string when the locator is gone or the holder is not registered. Every
 * write returns silently when the run is stale, the locator is gone or the holder is missing;
 * selectPlayList also records whether this run has made its own selection.
 */
#include "views/app/shell_holders.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/notification/notification_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"

namespace vexaro::views {

// The locator is held through a QPointer, so a locator destroyed before a late answer turns every
// call into a no-op rather than a dangling access.
ShellHolders::ShellHolders(BlocLocator& locator, std::function<bool()> isCurrent, QObject* parent)
    : QObject(parent), m_locator(&locator), m_isCurrent(std::move(isCurrent)) {}

QList<PlayListModelPtr> ShellHolders::playlists() const {
    PlayListBloc* bloc = m_locator ? m_locator->find<PlayListBloc>() : nullptr;
    // An unset playlists value reads the same as a missing holder: an empty list.
    return bloc ? bloc->state().playlists.value_or(QList<PlayListModelPtr>())
                : QList<PlayListModelPtr>();
}

QString ShellHolders::selectedPlaylistId() const {
    PlayListBloc* bloc = m_locator ? m_locator->find<PlayListBloc>() : nullptr;
    return bloc ? bloc->state().selectedPlaylistId.value_or(QString()) : QString();
}

void ShellHolders::updatePlayLists(QList<PlayListModelPtr> playlists) {
    // Staleness is checked before anything else, so a stale run changes no state at all, not even
    // m_selected.
    if (!isCurrent() || !m_locator)
        return;
    if (auto* bloc = m_locator->find<PlayListBloc>())
        bloc->updatePlayLists(std::move(playlists));
}

void ShellHolders::selectPlayList(const QString& playlistId, bool alreadySelected) {
    if (!isCurrent() || !m_locator)
        return;
    // Recorded before the forward and even when no PlayListBloc is found, so anything the holder's
    // selection leads to already sees selected() true; a later call with alreadySelected false
    // never clears it.
    if (alreadySelected)
        m_selected = true;
    if (auto* bloc = m_locator->find<PlayListBloc>())
        bloc->selectPlayList(m_locator.data(), playlistId, alreadySelected);
}

void ShellHolders::loadThemes(QList<ThemeModelPtr> themes) {
    if (!isCurrent() || !m_locator)
        return;
    if (auto* bloc = m_locator->find<ThemeBloc>())
        bloc->loadThemes(std::move(themes));
}

void ShellHolders::updateNotifications(QList<NotificationModelPtr> notifications) {
    if (!isCurrent() || !m_locator)
        return;
    if (auto* bloc = m_locator->find<NotificationBloc>())
        bloc->updateNotifications(std::move(notifications));
}

void ShellHolders::loadContents(const QString& m3uUrl) {
    if (!isCurrent() || !m_locator)
        return;
    // A selection without navigation (the playlist screen) also loads; the run's own selection
    // is the one that comes with alreadySelected, recorded above.
    if (auto* bloc = m_locator->find<ContentBloc>())
        bloc->loadContents(m3uUrl);
}

void ShellHolders::clearContents() {
    if (!isCurrent() || !m_locator)
        return;
    if (auto* bloc = m_locator->find<ContentBloc>())
        bloc->clear();
}

void ShellHolders::updateExpired(const QString& expireAt) {
    if (!isCurrent() || !m_locator)
        return;
    if (auto* bloc = m_locator->find<UserBloc>())
        bloc->updateExpired(expireAt);
}

}  // namespace vexaro::views

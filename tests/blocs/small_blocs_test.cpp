// Playlist, account, theme, language and notification holders.
#include "bloc_world.h"
#include "shared/utils/app_constants.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace vexaro {
namespace {

using testing::BlocWorld;
using testing::Recorder;

// The recorder collects each state the holder publishes. Updating with the same model objects and
// selecting the id that is already selected publish nothing new, so these four calls give just two
// states: the list and the selection. The list is compared by its model objects rather than their
// ids, which is why a new "a" object adds a third state.
TEST(PlayListBlocTest, EqualListOrSelectionIsNotPublishedAgain) {
    BlocWorld w;
    Recorder<PlayListBloc> recorder(w.playlists());
    const auto a = testing::playlist("a");
    const auto b = testing::playlist("b");
    w.playlists().updatePlayLists({a, b});
    w.playlists().updatePlayLists({a, b});  // the same model objects
    // When the third argument is true, no portal work is needed; the holder selects the playlist
    // directly without calling the selector.
    w.playlists().selectPlayList(&w.locator, QStringLiteral("a"), true);
    w.playlists().selectPlayList(&w.locator, QStringLiteral("a"), true);
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(recorder.states.size(), 2);
    EXPECT_EQ(*w.playlists().state().selectedPlaylistId, QStringLiteral("a"));
    EXPECT_EQ(w.playlists().state().playlists->size(), 2);
    // A list of new model objects is another list.
    w.playlists().updatePlayLists({testing::playlist("a"), b});
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(recorder.states.size(), 3);
}

// Two selections in a row: the first one's portal work answered last and its SELECTED named a
// playlist whose box was no longer the open one.
TEST(PlayListBlocTest, NewestSelectionWins) {
    BlocWorld w;
    QStringList selected;
    // The selector does the portal work for a selection that is not yet done. Here "slow" sleeps
    // 50 ms and "fast" sleeps 5 ms, so the later request finishes first.
    w.selector = [&](BlocLocator*, QString id) -> QCoro::Task<bool> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(id == QLatin1String("slow") ? 50 : 5));
        selected << id;
        co_return true;
    };
    Recorder<PlayListBloc> recorder(w.playlists());
    w.playlists().selectPlayList(&w.locator, QStringLiteral("slow"), false);
    w.playlists().selectPlayList(&w.locator, QStringLiteral("fast"), false);
    ASSERT_TRUE(w.settle());
    // Both selector runs complete, in the order of their sleeps, so the earlier request is not
    // cancelled. Only its publication is dropped: a single state, naming "fast", even though
    // "slow" finishes last.
    EXPECT_EQ(selected, QStringList({"fast", "slow"}));
    ASSERT_EQ(recorder.states.size(), 1);
    EXPECT_EQ(*w.playlists().state().selectedPlaylistId, QStringLiteral("fast"));
}

TEST(PlayListBlocTest, FailedSelectionKeepsThePreviousPlaylist) {
    BlocWorld w;
    w.playlists().selectPlayList(&w.locator, QStringLiteral("a"), true);
    ASSERT_TRUE(w.settle());
    BlocLocator* seen = nullptr;
    // The selector is replaced after "a" is selected. It records the locator it is handed and
    // reports failure, so the selection of "b" is dropped and "a" stays selected.
    w.selector = [&](BlocLocator* context, QString) -> QCoro::Task<bool> {
        seen = context;
        co_return false;
    };
    w.playlists().selectPlayList(&w.locator, QStringLiteral("b"), false);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(seen, &w.locator);
    EXPECT_EQ(*w.playlists().state().selectedPlaylistId, QStringLiteral("a"));
}

// updateExpired publishes a progress status and then a done status. The state keeps the raw text,
// and toString wraps it in braces. The second call comes after settle, so its progress state
// differs from the done state just before it, and both are published again, four states in all.
TEST(UserBlocTest, ExpiryIsPublishedAfterItsPause) {
    BlocWorld w;
    Recorder<UserBloc> recorder(w.user());
    w.user().updateExpired(QStringLiteral("1767225600"));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.user().state().expireAt, QStringLiteral("1767225600"));
    EXPECT_EQ(w.user().state().toString(), QStringLiteral("state is {1767225600}"));
    // The same text again still publishes both statuses.
    w.user().updateExpired(QStringLiteral("1767225600"));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(recorder.states.size(), 4);
}

// An offered stored id becomes the current theme. A stored id that is not offered, or an empty
// one, falls back to the first theme, "t1". The stored key is left unchanged in every case, so
// loading never rewrites the saved choice.
TEST(ThemeBlocTest, CurrentThemeIsTheStoredOneWhenOffered) {
    auto theme = [](const char* id) {
        auto t = std::make_shared<ThemeModel>();
        t->id = QLatin1String(id);
        return t;
    };
    struct Case {
        const char* stored;
        const char* current;
    } cases[] = {{"t2", "t2"}, {"gone", "t1"}, {"", "t1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case gets a new world, so neither the stored id nor the loaded themes carry over
        // between cases.
        BlocWorld w;
        w.store.storage->saveCoreData(QStringLiteral("theme-current-id"), QLatin1String(c.stored));
        w.theme().loadThemes({theme("t1"), theme("t2")});
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(w.theme().state().status, ThemeProcessStatus::LOADED);
        EXPECT_EQ(w.theme().state().currentThemeId, QLatin1String(c.current));
        EXPECT_EQ(w.theme().state().themes.size(), 2);
        EXPECT_EQ(w.store.storage->getCoreData(QStringLiteral("theme-current-id")),
                  QLatin1String(c.stored));
    }
}

// Loading an empty list reports FAILED but keeps the themes loaded before it. toString prints the
// status, then "||||", then the theme ids.
TEST(ThemeBlocTest, EmptyListKeepsThePreviousThemes) {
    BlocWorld w;
    auto t = std::make_shared<ThemeModel>();
    t->id = QStringLiteral("t1");
    w.theme().loadThemes({t});
    w.theme().loadThemes({});
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.theme().state().status, ThemeProcessStatus::FAILED);
    EXPECT_EQ(w.theme().state().themes.size(), 1);
    EXPECT_EQ(w.theme().state().toString(),
              QStringLiteral("state is {ThemeProcessStatus.FAILED} |||| {t1}"));
}

// Selecting an offered id makes it current and saves it under theme-current-id. The unknown id
// that follows changes neither the current theme, nor the SELECT status from the first call, nor
// the stored value.
TEST(ThemeBlocTest, SelectingAnOfferedThemeMakesItCurrentAndRemembersIt) {
    BlocWorld w;
    QList<ThemeModelPtr> themes;
    for (const char* id : {"t1", "t2"}) {
        themes << std::make_shared<ThemeModel>();
        themes.last()->id = QLatin1String(id);
    }
    w.theme().loadThemes(themes);
    ASSERT_TRUE(w.settle());
    w.theme().selectTheme(QStringLiteral("t2"));
    w.theme().selectTheme(QStringLiteral("unknown"));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.theme().state().status, ThemeProcessStatus::SELECT);
    EXPECT_EQ(w.theme().state().currentThemeId, QStringLiteral("t2"));
    EXPECT_EQ(w.store.storage->getCoreData(QStringLiteral("theme-current-id")),
              QStringLiteral("t2"));
}

// selectLanguage lower-cases the code, saves it under language-code and writes it into the global
// LANGUAGE_CODE.
TEST(LocalizationBlocTest, ChosenCodeIsLowerCasedStoredAndApplied) {
    BlocWorld w;
    AppConstants::LANGUAGE_CODE = QStringLiteral("de");
    w.localization().selectLanguage(QStringLiteral("PT_BR"));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.localization().state().selectedCode, QStringLiteral("pt_br"));
    EXPECT_EQ(AppConstants::LANGUAGE_CODE, QStringLiteral("pt_br"));
    EXPECT_EQ(w.store.storage->getCoreData(QStringLiteral("language-code")),
              QStringLiteral("pt_br"));
    EXPECT_EQ(w.localization().state().toString(),
              QStringLiteral("state is {LocalizationProcessStatus.SELECTED} |||| {pt_br}"));

    // The current language: nothing published, nothing saved.
    w.store.storage->saveCoreData(QStringLiteral("language-code"), QStringLiteral("x"));
    Recorder<LocalizationBloc> recorder(w.localization());
    // "Pt_Br" lower-cases to the current code, so the call is skipped. The comparison is against
    // the global current code, not the stored one: the stored value was changed to "x" only so
    // that any write would show.
    w.localization().selectLanguage(QStringLiteral("Pt_Br"));
    ASSERT_TRUE(w.settle());
    EXPECT_TRUE(recorder.states.isEmpty());
    EXPECT_EQ(w.store.storage->getCoreData(QStringLiteral("language-code")), QStringLiteral("x"));
    // LANGUAGE_CODE is global, so it is cleared for the tests that follow.
    AppConstants::LANGUAGE_CODE.clear();
}

TEST(NotificationBlocTest, NotificationsArePublished) {
    BlocWorld w;
    // Before any update, the notifications optional holds no list at all, not an empty one.
    EXPECT_FALSE(w.notification().state().notifications.has_value());
    auto n = std::make_shared<NotificationModel>();
    n->id = QStringLiteral("n1");
    w.notification().updateNotifications({n});
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.notification().state().notifications.has_value());
    // The published list holds the same shared objects that were passed in.
    EXPECT_EQ(w.notification().state().notifications->first(), n);
    EXPECT_EQ(w.notification().state().toString(),
              QStringLiteral("state is {NotiProcessStatus.UPDATED}"));
}

// Reading a notification removes it from the published list and appends its id to
// read-notifications, comma-separated after whatever was stored before. Reading all of them
// appends the remaining ids in list order and leaves an empty list with the UPDATED status.
TEST(NotificationBlocTest, ReadNotificationsLeaveTheListAndAreRemembered) {
    BlocWorld w;
    QList<NotificationModelPtr> list;
    for (const char* id : {"n1", "n2", "n3"}) {
        list << std::make_shared<NotificationModel>();
        list.last()->id = QLatin1String(id);
    }
    w.store.storage->saveCoreData(QStringLiteral("read-notifications"), QStringLiteral("old"));
    w.notification().updateNotifications(list);
    w.notification().readNotification(QStringLiteral("n2"));
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(w.notification().state().notifications->size(), 2);
    EXPECT_EQ(w.store.storage->getCoreData(QStringLiteral("read-notifications")),
              QStringLiteral("old,n2"));

    w.notification().readAllNotification();
    ASSERT_TRUE(w.settle());
    EXPECT_TRUE(w.notification().state().notifications->isEmpty());
    EXPECT_EQ(w.notification().state().status, NotiProcessStatus::UPDATED);
    EXPECT_EQ(w.store.storage->getCoreData(QStringLiteral("read-notifications")),
              QStringLiteral("old,n2,n1,n3"));
}

}  // namespace
}  // namespace vexaro

#include "blocs/app_blocs.h"

namespace vexaro {
namespace {

// provideAppBlocs registers the holders on the locator. It gets the player repository, the
// storage, the content source, a playlist selector that always succeeds, and an empty last
// argument.
TEST(AppBlocsTest, EveryHolderIsFoundThroughTheWindowTree) {
    testing::StoreFixture store;
    PlayerRepository player(*store.storage);
    testing::FakeContentSource source;
    BlocLocator locator;
    provideAppBlocs(locator, {player,
                              *store.storage,
                              source,
                              [](BlocLocator*, QString) -> QCoro::Task<bool> { co_return true; },
                              {}});
    QObject window;
    QObject screen(&window);
    // Installing the locator on the window lets BlocLocator::of find it from any child, such as
    // screen.
    locator.install(&window);
    BlocLocator* found = BlocLocator::of(&screen);
    ASSERT_EQ(found, &locator);
    // ContentBloc is not yet created at this point; the find in the last expectation creates it,
    // with no movies.
    EXPECT_FALSE(locator.isCreated<ContentBloc>());
    EXPECT_NE(found->find<LocalizationBloc>(), nullptr);
    EXPECT_NE(found->find<EpisodsBloc>(), nullptr);
    EXPECT_NE(found->find<UserBloc>(), nullptr);
    EXPECT_NE(found->find<ThemeBloc>(), nullptr);
    EXPECT_NE(found->find<NotificationBloc>(), nullptr);
    found->find<PlayListBloc>()->selectPlayList(found, QStringLiteral("a"), false);
    // There is no BlocWorld here, so this polls until the playlist holder is idle instead of
    // calling settle. The selection goes through the given selector and ends SELECTED.
    ASSERT_TRUE(testing::waitUntil([&] { return found->find<PlayListBloc>()->isIdle(); }));
    EXPECT_EQ(found->find<PlayListBloc>()->state().status, PlayListProcessStatus::SELECTED);
    EXPECT_TRUE(found->find<ContentBloc>()->state().movies.isEmpty());
}

}  // namespace
}  // namespace vexaro

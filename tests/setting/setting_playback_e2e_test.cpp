// The live and general settings in the whole app with the media engine, on a real display,
// against the local services: auto-play off keeps the live preview black and asks the provider
// for no stream until a channel is chosen; the archive switch hides and shows the catch-up marks
// of the live list; the user agent saved on one playlist is the header of that playlist's
// streams and not of another's; clearing one watched channel drops it from Recently Viewed and
// from the stored list. Screenshots go to the build tree.
#include "app_main.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "local_services.h"
#include "media/player.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/env_config.h"
#include "shared/config/service_registry.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/route_stack.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/window_shell.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/inputs.h"
#include "shell/shell_host_client.h"
#include "support/provider_world.h"
#include "support/test_support.h"
#include "views/app/my_app.h"
#include "views/channels/channel_player.h"
#include "views/channels/channels_screen.h"
#include "views/channels/widgets/channel_list_logic.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"
#include "views/playlist/playlist_screen.h"
#include "views/setting/setting_screen.h"
#include "views/widgets/list/list_elements.h"
#include "views/setting/widgets/setting_choice_widgets.h"
#include "views/setting/widgets/setting_clear_widget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using loopback::HttpRequest;
using services::LocalServices;
using testing::spin;
using testing::waitUntil;
using views::MyApp;

class SettingPlaybackE2eTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A home of its own for every run: the store starts empty.
        s_home = new QTemporaryDir;
        for (const char* key : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(key, s_home->filePath(QString::fromLatin1(key)).toUtf8());
        const QString asset = readText(qEnvironmentVariable("VEXARO_ENV_ASSET"));
        services::ServicesOptions options;
        options.portalAlphabet = EnvConfig::parse(asset).value("DATA_ENCODE_ALPHABET");
        options.demoPlaylist = false;
        options.windowsListPlaylist = true;
        s_services = testing::startServices(options);
        ASSERT_TRUE(s_services);
        const QString envPath = s_home->filePath("playback-e2e.env");
        QFile env(envPath);
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(s_services->envText(asset).toUtf8());
        env.close();
        qputenv("VEXARO_ENV_FILE", envPath.toUtf8());

        QString error;
        ASSERT_EQ(runStartupSequence(StartupOptions{}, &error), 0) << error.toStdString();
        views::MyAppOptions app;
        app.provideStateHolders = provideStateHolders;
        s_app = new MyApp(app);
        s_app->window()->resize(1280, 720);
        s_app->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s_app->window()));
        QDir().mkpath(shots());
    }
    static void TearDownTestSuite() {
        delete s_app;
        s_app = nullptr;
        ServiceRegistry::instance().reset();
        s_services.reset();
        delete s_home;
        s_home = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_app);
        // A start-up run that never reached home fails every later test at once.
        ASSERT_FALSE(s_stuck) << "the start-up run did not reach the home screen";
        s_stuck = !waitUntil([] { return home() && !content().state().channels.isEmpty(); }, 120s);
        ASSERT_FALSE(s_stuck) << startState().toStdString();
    }
    // Where the start-up run is, for a failure's message: the top screen and the requests made.
    static QString startState() {
        kit::Screen* top = s_app->routes()->top();
        QStringList paths;
        for (const HttpRequest& r : s_services->server().requests())
            paths << QString::fromUtf8(r.method) + QLatin1Char(' ') + r.path + QLatin1Char('?') +
                         QString::fromUtf8(r.rawQuery).left(80);
        return QStringLiteral("top %1, content status %2, channels %3, requests:\n%4")
            .arg(top ? QString::fromLatin1(top->metaObject()->className()) : QStringLiteral("none"))
            .arg(int(content().state().status))
            .arg(content().state().channels.size())
            .arg(paths.join(u'\n'));
    }

    static QString shots() { return qEnvironmentVariable("VEXARO_SHOTS", QDir::tempPath()); }
    static void shot(const QString& name) {
        s_app->window()->grab().save(shots() + "/" + name + ".png");
    }

    template <typename T>
    static T* topAs() {
        return qobject_cast<T*>(s_app->routes()->top());
    }
    static views::HomeScreen* home() { return topAs<views::HomeScreen>(); }
    static kit::Overlay* dialog() { return s_app->overlays()->top(); }
    static ContentBloc& content() { return *s_app->locator().find<ContentBloc>(); }
    static PlayListBloc& playlists() { return *s_app->locator().find<PlayListBloc>(); }
    static StorageRepository& storage() {
        return ServiceRegistry::instance().get<StorageRepository>();
    }
    static QString selectedPlaylist() {
        return playlists().state().selectedPlaylistId.value_or(QString());
    }

    // A key-down and key-up at the focused widget, as the display delivers them.
    static void key(int qtKey) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : s_app->window();
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier);
        QApplication::sendEvent(to, &up);
        spin(80);
    }
    static QAbstractButton* buttonIn(QWidget* root, const char* name) {
        return root ? root->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
    }
    static void click(QWidget* root, const char* name) {
        QAbstractButton* button = buttonIn(root, name);
        ASSERT_TRUE(button) << name;
        button->click();
        spin(30);
    }

    // Home, the settings tile, then the dialog of the settings tile `tile`.
    static kit::Overlay* openSettingsDialog(int tile) {
        home()->onClick(views::kTileSettings);
        if (!waitUntil([] { return topAs<views::SettingScreen>() != nullptr; }))
            return nullptr;
        spin(100);
        const QString name = QStringLiteral("settingTile%1").arg(tile);
        auto* button = s_app->routes()->top()->findChild<QAbstractButton*>(name);
        if (!button)
            return nullptr;
        button->click();
        waitUntil([] { return dialog() != nullptr; });
        spin(100);
        return dialog();
    }
    static void backHome() {
        for (int i = 0; i < 5 && !home(); ++i) {
            key(Qt::Key_Escape);
            waitUntil([] { return home() != nullptr; }, 3s);
        }
        ASSERT_TRUE(home());
        // The left hub goes with its player, as the event loop of the app would delete it (the
        // test's own waits deliver no deferred deletes).
        EXPECT_TRUE(waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return s_app->window()->findChildren<ContentsScreen*>().isEmpty();
        }));
    }
    static void setAutoPlay(bool on) {
        kit::Overlay* live = openSettingsDialog(1);
        ASSERT_TRUE(live);
        QAbstractButton* autoPlay = buttonIn(live, "autoPlaySwitch");
        ASSERT_TRUE(autoPlay);
        if (autoPlay->isChecked() != on)
            autoPlay->click();
        click(live, "yesButton");
        ASSERT_TRUE(waitUntil([] { return dialog() == nullptr; }));
        EXPECT_EQ(storage().getCoreData("channel-auto-play"), on ? "1" : "0");
        backHome();
    }
    static void setUserAgent(const QString& agent) {
        kit::Overlay* general = openSettingsDialog(2);
        ASSERT_TRUE(general);
        auto* field = general->findChild<NormalInputWidget*>("userAgentField");
        ASSERT_TRUE(field);
        field->lineEdit()->setText(agent);
        click(general, "yesButton");
        ASSERT_TRUE(waitUntil([] { return dialog() == nullptr; }));
        EXPECT_EQ(storage().getStringData("user-agent"), agent);
        backHome();
    }

    // Home's Live TV tile, until the page shows its first channel and that channel's guide.
    static ChannelsScreen* openLive() {
        if (!waitUntil([] { return home() && home()->canNavigate(); }))
            return nullptr;
        home()->onClick(views::kTileLiveTv);
        ChannelsScreen* page = nullptr;
        waitUntil(
            [&] {
                auto* hub = topAs<ContentsScreen>();
                page = hub ? hub->channelsScreen() : nullptr;
                return page && page->isVisible() && page->selectedChannel() &&
                       page->guideLoaded() && page->previewPlayer();
            },
            30s);
        return page;
    }
    // What the live page shows, for a failure's message.
    static QString liveState() {
        auto* hub = topAs<ContentsScreen>();
        ChannelsScreen* page = hub ? hub->channelsScreen() : nullptr;
        if (!page)
            return hub ? QStringLiteral("hub without its live page")
                       : QStringLiteral("no hub on top");
        return QStringLiteral("visible %1, channel %2, guide %3, preview %4, status %5")
            .arg(page->isVisible())
            .arg(page->selectedChannel() ? page->selectedChannel()->id : QStringLiteral("none"))
            .arg(page->guideLoaded())
            .arg(page->previewPlayer() != nullptr)
            .arg(int(content().state().status));
    }
    static media::Player* livePlayer() {
        auto* hub = topAs<ContentsScreen>();
        return hub ? hub->livePlayer() : nullptr;
    }
    static qint64 lastRequest() {
        const QList<HttpRequest> all = s_services->server().requests();
        return all.isEmpty() ? 0 : all.last().sequence;
    }
    // Stream requests the provider received after request number `after`.
    static QList<HttpRequest> streamsSince(qint64 after, const QString& path = QString()) {
        QList<HttpRequest> out;
        for (const HttpRequest& r : s_services->server().requests())
            if (r.sequence > after && r.path.startsWith("/live/") &&
                (path.isEmpty() || r.path == path))
                out << r;
        return out;
    }

    // The user agents of the requests for `path` made since `after` (one entry per distinct header).
    static QStringList agentsSince(qint64 after, const QString& path) {
        QStringList agents;
        for (const HttpRequest& r : streamsSince(after, path))
            if (!agents.contains(QString::fromUtf8(r.header("user-agent"))))
                agents << QString::fromUtf8(r.header("user-agent"));
        return agents;
    }

    static QString requestsText(const QList<HttpRequest>& requests) {
        QStringList lines;
        for (const HttpRequest& r : requests) {
            QStringList headers;
            for (const auto& [name, value] : r.headers)
                headers << QString::fromUtf8(name + ": " + value);
            lines << QStringLiteral("#%1 %2 [%3]")
                         .arg(r.sequence)
                         .arg(r.path, headers.join(QStringLiteral("; ")));
        }
        return lines.join(u'\n');
    }

    // The playlist screen's Connect on the playlist titled `title`, back to home on it.
    static void connectPlaylist(const QString& title) {
        home()->onClick(views::kTilePlaylists);
        ASSERT_TRUE(waitUntil([] { return topAs<PlaylistScreen>() != nullptr; }));
        PlaylistScreen* screen = topAs<PlaylistScreen>();
        spin(100);
        int index = -1;
        for (int i = 0; i < screen->playlists().size(); ++i)
            if (screen->playlists()[i]->title == title)
                index = i;
        ASSERT_GE(index, 0) << title.toStdString();
        const QString id = screen->playlists()[index]->id;
        if (id == selectedPlaylist()) {
            backHome();
            return;
        }
        screen->selectItem(index);
        screen->onClick(index);
        ASSERT_TRUE(waitUntil([&] { return screen->menu() != nullptr; }));
        spin(50);
        // The new playlist's catalogue is loaded once the holder has been loading and is no more.
        bool loading = false;
        const auto watch = QObject::connect(&content(), &BlocBase::stateChanged, s_app, [&loading] {
            loading = loading || content().state().status == ContentProcessStatus::LOADING;
        });
        click(dialog(), "connectButton");
        const bool loaded = waitUntil(
            [&] {
                return home() && selectedPlaylist() == id && loading &&
                       content().state().status != ContentProcessStatus::LOADING &&
                       !content().state().channels.isEmpty();
            },
            90s);
        QObject::disconnect(watch);
        ASSERT_TRUE(loaded) << "loading seen " << loading << ", status "
                            << int(content().state().status);
    }

    static inline QTemporaryDir* s_home = nullptr;
    static inline std::unique_ptr<LocalServices> s_services;
    static inline MyApp* s_app = nullptr;
    static inline bool s_stuck = false;
};

TEST_F(SettingPlaybackE2eTest, AutoPlayOffKeepsThePreviewBlackUntilAChannelIsChosen) {
    setAutoPlay(false);
    EXPECT_FALSE(AppConstants::CHANNEL_AUTO_PLAY);

    qint64 mark = lastRequest();
    ChannelsScreen* page = openLive();
    ASSERT_TRUE(page);
    // The first channel is selected and its guide asked for, yet nothing plays.
    spin(1500);
    EXPECT_TRUE(page->previewPlayer()->showsBlackBox());
    EXPECT_TRUE(streamsSince(mark).isEmpty()) << streamsSince(mark).first().path.toStdString();
    ASSERT_TRUE(livePlayer());
    EXPECT_FALSE(livePlayer()->state().playing);
    shot("live_auto_play_off");

    // Choosing a channel plays it.
    ASSERT_GE(page->shownChannelCount(), 2);
    const ChannelModelPtr chosen = page->shownChannel(1);
    page->requestChannel(1);
    ASSERT_TRUE(
        waitUntil([&] { return !streamsSince(mark, testing::livePath(chosen)).isEmpty(); }, 20s));
    EXPECT_TRUE(waitUntil([] { return livePlayer() && livePlayer()->state().playing; }, 20s));
    EXPECT_FALSE(page->previewPlayer()->showsBlackBox());
    shot("live_auto_play_chosen");

    // Leaving the hub takes the stored setting back; on again, opening Live plays at once.
    backHome();
    EXPECT_FALSE(AppConstants::CHANNEL_AUTO_PLAY);
    setAutoPlay(true);
    mark = lastRequest();
    page = openLive();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil(
        [&] { return !streamsSince(mark, testing::livePath(page->selectedChannel())).isEmpty(); },
        20s));
    EXPECT_TRUE(waitUntil([] { return livePlayer() && livePlayer()->state().playing; }, 20s));
    EXPECT_FALSE(page->previewPlayer()->showsBlackBox());
    backHome();
}

TEST_F(SettingPlaybackE2eTest, ArchiveIconOffHidesTheMarksOfTheLiveList) {
    for (const bool visible : {false, true}) {
        SCOPED_TRACE(visible ? "on" : "off");
        kit::Overlay* live = openSettingsDialog(1);
        ASSERT_TRUE(live);
        QAbstractButton* archive = buttonIn(live, "archiveSwitch");
        ASSERT_TRUE(archive);
        if (archive->isChecked() != visible)
            archive->click();
        click(live, "yesButton");
        ASSERT_TRUE(waitUntil([] { return dialog() == nullptr; }));
        backHome();
        ChannelsScreen* page = openLive();
        ASSERT_TRUE(page);
        int archived = 0, marked = 0;
        for (int i = 0; i < page->shownChannelCount(); ++i) {
            archived += page->shownChannel(i)->tvArchive ? 1 : 0;
            marked += page->channelModel()
                              ->data(page->channelModel()->index(i), live::ArchiveRole)
                              .toBool()
                          ? 1
                          : 0;
        }
        ASSERT_GT(archived, 0);
        EXPECT_EQ(marked, visible ? archived : 0);
        shot(visible ? "live_archive_marks_on" : "live_archive_marks_off");
        backHome();
    }
}

TEST_F(SettingPlaybackE2eTest, UserAgentOfAPlaylistIsTheHeaderOfItsOwnStreamsOnly) {
    const QString providerTitle = QStringLiteral("Local Provider");
    const QString listTitle = QStringLiteral("Local M3U List");
    connectPlaylist(providerTitle);
    constexpr char kAgent[] = "VexaroProvider/2.0 (settings)";
    setUserAgent(QString::fromLatin1(kAgent));

    // Streams of each playlist, in turn: the provider's, the list's, the provider's again.
    const std::pair<QString, QString> turns[] = {
        {providerTitle, QString::fromLatin1(kAgent)},
        {listTitle, QStringLiteral("Vexaro")},  // the portal's user agent, nothing saved here
        {providerTitle, QString::fromLatin1(kAgent)},
    };
    int turn = 0;
    for (const auto& [title, agent] : turns) {
        SCOPED_TRACE(title.toStdString());
        if (turn > 0)
            connectPlaylist(title);
        // A channel of its own in each turn, so that only this turn's player asks for it.
        const int row = ++turn;
        const qint64 mark = lastRequest();
        ChannelsScreen* page = openLive();
        ASSERT_TRUE(page) << liveState().toStdString();
        ASSERT_GT(page->shownChannelCount(), row);
        page->requestChannel(row);
        ASSERT_TRUE(waitUntil([&] { return page->selectedChannel() == page->shownChannel(row); }));
        const QString path = QUrl(page->previewPlayer()->playUrl()).path();
        ASSERT_TRUE(waitUntil([&] { return !streamsSince(mark, path).isEmpty(); }, 20s))
            << path.toStdString();
        EXPECT_TRUE(waitUntil([] { return livePlayer() && livePlayer()->state().playing; }, 20s));
        EXPECT_EQ(agentsSince(mark, path), QStringList{agent})
            << requestsText(streamsSince(mark, path)).toStdString();
        backHome();
    }
    EXPECT_EQ(storage().getStringData("user-agent"), QString::fromLatin1(kAgent));
}

TEST_F(SettingPlaybackE2eTest, AChannelOfAListSavedOnWindowsPlays) {
    // Every line of this list ends in CR LF: the engine asks for the channel's own path, not one
    // ending in "%0D" that the provider does not know.
    connectPlaylist(QStringLiteral("Windows M3U List"));
    const qint64 mark = lastRequest();
    ChannelsScreen* page = openLive();
    ASSERT_TRUE(page) << liveState().toStdString();
    ASSERT_GT(page->shownChannelCount(), 1);
    page->requestChannel(1);
    ASSERT_TRUE(waitUntil([&] { return page->selectedChannel() == page->shownChannel(1); }));
    const ChannelModelPtr channel = page->shownChannel(1);
    EXPECT_FALSE(channel->m3uUrl.contains(u'\r'));
    const QString path =
        QStringLiteral("/live/vexaro/demo1234/") + QUrl(channel->m3uUrl).fileName();
    EXPECT_EQ(QUrl(channel->m3uUrl).path(), path);
    EXPECT_TRUE(waitUntil([&] { return !streamsSince(mark, path).isEmpty(); }, 20s))
        << requestsText(streamsSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([] { return livePlayer() && livePlayer()->state().playing; }, 20s));
    for (const HttpRequest& r : streamsSince(mark))
        EXPECT_FALSE(r.path.contains(u'\r') || r.target.contains("%0D") || r.target.contains("%0d"))
            << r.path.toStdString();
    backHome();
    connectPlaylist(QStringLiteral("Local Provider"));
}

TEST_F(SettingPlaybackE2eTest, ClearingOneWatchedChannelDropsItFromRecentlyViewed) {
    ChannelsScreen* page = openLive();
    ASSERT_TRUE(page);
    ASSERT_GE(page->shownChannelCount(), 3);
    // Two channels watched in the full window.
    const ChannelModelPtr kept = page->shownChannel(1);
    const ChannelModelPtr cleared = page->shownChannel(2);
    for (int row : {1, 2}) {
        page->requestChannel(row);
        ASSERT_TRUE(waitUntil([&] { return page->channelIndex() == row; }));
        page->requestChannel(row);
        ASSERT_TRUE(waitUntil([&] { return page->fullWindow(); }));
        // A channel is watched once it has shown a picture.
        const QString id = page->shownChannel(row)->id;
        ASSERT_TRUE(waitUntil(
            [&] { return storage().getStringData("watched-channels").split(',').contains(id); },
            30s));
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !page->fullWindow(); }));
    }
    ASSERT_TRUE(waitUntil(
        [&] { return storage().getStringData("watched-channels").split(',').size() >= 2; }));
    const QStringList watched = storage().getStringData("watched-channels").split(',');
    ASSERT_TRUE(watched.contains(kept->id) && watched.contains(cleared->id))
        << watched.join(',').toStdString();
    EXPECT_EQ(page->categoryModel()->countOf(live::kRecentId), watched.size());
    backHome();

    // The clear-channels dialog lists the watched channels; one row ticked, YES.
    kit::Overlay* clear = openSettingsDialog(12);
    ASSERT_TRUE(clear);
    auto* list = clear->findChild<SettingClearWidget*>();
    ASSERT_TRUE(list);
    const int row = int(list->ticks().ids().indexOf(cleared->id));
    ASSERT_GE(row, 0) << list->ticks().ids().join(',').toStdString();
    kit::LazyListView* view = list->listView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
    EXPECT_EQ(list->ticks().ticked(), QStringList{cleared->id});
    shot("settings_clear_channels");
    click(clear, "yesButton");
    ASSERT_TRUE(waitUntil([] { return dialog() == nullptr; }));
    QStringList left = watched;
    left.removeAll(cleared->id);
    EXPECT_TRUE(waitUntil([&] {
        return storage().getStringData("watched-channels").split(',') == left;
    })) << storage().getStringData("watched-channels").toStdString();
    backHome();

    // Recently Viewed lists the rest, without the cleared one.
    page = openLive();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->categoryModel()->countOf(live::kRecentId), left.size());
    int recent = -1;
    for (int i = 0; i < page->shownCategories().size(); ++i)
        if (page->shownCategories()[i]->id == live::kRecentId)
            recent = i;
    ASSERT_GE(recent, 0);
    page->requestCategory(recent);
    ASSERT_TRUE(waitUntil([&] {
        return page->selectedCategory() && page->selectedCategory()->id == live::kRecentId;
    }));
    QStringList shown;
    for (int i = 0; i < page->shownChannelCount(); ++i)
        shown << page->shownChannel(i)->id;
    EXPECT_FALSE(shown.contains(cleared->id)) << shown.join(',').toStdString();
    EXPECT_TRUE(shown.contains(kept->id)) << shown.join(',').toStdString();
    EXPECT_EQ(shown.size(), left.size());
    shot("live_recent_after_clear");
    backHome();
}

// Settings opened with the pointer from the hub's gear: once it closes the live page holds the
// keyboard again, and its Escape leaves the hub.
TEST_F(SettingPlaybackE2eTest, EscapeOnTheLivePageAfterSettingsFromTheGear) {
    ChannelsScreen* page = openLive();
    ASSERT_TRUE(page) << liveState().toStdString();
    auto* hub = topAs<ContentsScreen>();
    QAbstractButton* gear = buttonIn(hub, "tab3");
    ASSERT_TRUE(gear);
    QTest::mouseClick(gear, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return topAs<views::SettingScreen>() != nullptr; }));
    // Tile 0 holds the keyboard, whatever tile the resting pointer is over.
    ASSERT_TRUE(waitUntil([] { return topAs<views::SettingScreen>()->focusedTile() == 0; }));
    testing::spin(100);
    EXPECT_EQ(topAs<views::SettingScreen>()->focusedTile(), 0);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return topAs<ContentsScreen>() == hub; }));
    EXPECT_TRUE(waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && page->isAncestorOf(focus);
    }));
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([] { return home() != nullptr; }));
    backHome();
}

// The hub's gear and the live page's category search, reached by keys: Tab from the live tab
// walks movies, series, the gear (Enter opens Settings); Up from the first category reaches the
// search box, and Down goes back to the categories.
TEST_F(SettingPlaybackE2eTest, TheGearAndTheCategorySearchAreReachedByKeys) {
    ChannelsScreen* page = openLive();
    ASSERT_TRUE(page) << liveState().toStdString();
    auto* hub = topAs<ContentsScreen>();
    QWidget* gear = hub->tab(3);
    for (int i = 0; i < 6 && !gear->hasFocus(); ++i)
        key(Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return gear->hasFocus(); }));
    // Left and right along the bar: the series tab, and back to the gear, which is the last.
    key(Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return hub->tab(2)->hasFocus(); }));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return gear->hasFocus(); }));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return gear->hasFocus(); }));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return topAs<views::SettingScreen>() != nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return topAs<ContentsScreen>() == hub; }));
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));

    for (int i = 0; i < 50 && page->categoryIndex() > 0; ++i)
        key(Qt::Key_Up);
    ASSERT_EQ(page->categoryIndex(), 0);
    QLineEdit* search = page->searchView()->lineEdit();
    key(Qt::Key_Up);
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    QTest::keyClicks(search, "a");
    EXPECT_EQ(search->text(), "a");
    key(Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    EXPECT_TRUE(page->inCategories());
    search->clear();
    backHome();
}

// Settings keep acting from the marked tile once the keyboard went to the window's maximize
// button: Right moves on from Time Format, and Enter opens the tile it reached.
TEST_F(SettingPlaybackE2eTest, SettingsActFromTheMarkedTileAfterAMaximizeClick) {
    if (QGuiApplication::platformName() != "xcb" ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs the X display and xdotool";
    // The pointer rests on the title bar, over no tile, and moves along it to the button: it
    // marks no tile on its way.
    QWidget* window = s_app->window();
    const QPoint bar =
        window->mapToGlobal(QPoint(window->width() / 2, WindowShell::kTitleBarHeight / 2));
    ASSERT_EQ(QProcess::execute("xdotool",
                                {"mousemove", QString::number(bar.x()), QString::number(bar.y())}),
              0);
    home()->onClick(views::kTileSettings);
    ASSERT_TRUE(waitUntil([] { return topAs<views::SettingScreen>() != nullptr; }));
    views::SettingScreen* settings = topAs<views::SettingScreen>();
    ASSERT_TRUE(waitUntil([&] { return settings->focusedTile() == 0; }));
    constexpr int kTimeFormat = 6;
    for (int i = 0; i < kTimeFormat; ++i)
        key(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return settings->focusedTile() == kTimeFormat; }));

    auto clickMaximize = [&] {
        WindowButtons* buttons = nullptr;
        for (WindowButtons* b : window->findChildren<WindowButtons*>())
            if (b->isVisible() && settings->isAncestorOf(b))
                buttons = b;
        ASSERT_TRUE(buttons);
        const QPoint at =
            buttons->maximizeButton()->mapToGlobal(buttons->maximizeButton()->rect().center());
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()),
                                                QString::number(at.y()), "click", "1"}),
                  0);
    };
    clickMaximize();
    ASSERT_TRUE(waitUntil([&] { return window->isMaximized(); }));
    EXPECT_EQ(settings->focusedIndex(), kTimeFormat);
    key(Qt::Key_Right);
    EXPECT_EQ(settings->focusedIndex(), kTimeFormat + 1);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] {
        return dialog() && dialog()->findChild<SettingAutomaticWidget*>();
    })) << "Enter opened no dialog from the marked tile";
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return dialog() == nullptr; }));

    clickMaximize();
    ASSERT_TRUE(waitUntil([&] { return !window->isMaximized(); }));
    window->resize(1280, 720);
    ASSERT_TRUE(waitUntil([&] { return window->size() == QSize(1280, 720); }));
    backHome();
}

// At 1280 x 720 the language dialog shows fewer than eight rows: Greek, the eighth and the last
// that opens unscrolled, is brought wholly into view.
TEST_F(SettingPlaybackE2eTest, TheLanguageDialogOpensWithItsCheckedRowInView) {
    ASSERT_EQ(s_app->window()->size(), QSize(1280, 720));
    const QString stored = storage().getCoreData("language-code");
    storage().saveCoreData("language-code", "el");
    kit::Overlay* open = openSettingsDialog(3);
    ASSERT_TRUE(open);
    auto* languages = open->findChild<SettingLanguageWidget*>();
    ASSERT_TRUE(languages);
    ASSERT_EQ(languages->checkedIndex(), 7);
    QWidget* viewport = languages->scrollArea()->viewport();
    CheckItem* row = languages->findChildren<CheckItem*>().at(7);
    EXPECT_TRUE(waitUntil([&] {
        return viewport->rect().contains(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()));
    })) << "row at "
        << row->mapTo(viewport, QPoint(0, 0)).y() << " in a view " << viewport->height() << " high";
    shot("language-dialog-el");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return dialog() == nullptr; }));
    storage().saveCoreData("language-code", stored);
    backHome();
}

}  // namespace
}  // namespace vexaro

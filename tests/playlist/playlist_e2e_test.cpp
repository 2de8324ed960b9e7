// The playlist screens and the portal information views in the whole app, on a real display,
// against the local services: the QR codes decode to their links, playlists are added, edited,
// connected and deleted through the portal with the exact toasts, a deleted playlist's box file
// goes, a provider that cannot be read shows as such, and deleting the last playlist leads back
// to the splash screen.
#include "app_main.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "local_services.h"
#include "playlist/qr_decode.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/config/service_registry.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/route_stack.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/normal_btn.h"
#include "support/test_support.h"
#include "views/app/my_app.h"
#include "views/home_screen/home_screen.h"
#include "views/playlist/edit_playlist_screen.h"
#include "views/playlist/playlist_item.h"
#include "views/playlist/playlist_screen.h"
#include "views/splash_screen/splash_screen.h"
#include "views/widgets/contact_us/contact_us.h"
#include "views/widgets/contact_us/open_link.h"
#include "views/widgets/playlist_no_content/playlist_no_content.h"
#include "views/widgets/qr_code/qr_code.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using loopback::LoopbackHttpServer;
using services::LocalServices;
using testing::spin;
using testing::waitUntil;
using views::MyApp;

// Credentials of the second account the local services accept. Both carry characters that delimit
// a URL query: the user name an "&" and a space, the password "&", "=", "#", "+" and a space. The
// add step types them by keys, expects each to be percent-encoded in the URL it sends, and expects
// the login to read them back unchanged.
constexpr char kUser[] = "us&r x";
constexpr char kPassword[] = "p&ss=#+ 1";

// Reads the whole file and decodes it as UTF-8. When the file cannot be opened, readAll returns
// nothing and the result is an empty string.
QString readText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Suite-wide fixture. The services and the app are created once in SetUpTestSuite and kept in
// static members. The single test below therefore runs as one long story: each step starts from
// the playlists, selection and credentials the previous step left behind.
class PlaylistE2eTest : public ::testing::Test {
protected:
    // The env asset is parsed three times: for the portal alphabet and for the edit and delete
    // request paths. Those paths are later used to pick portal requests out of the services' log.
    // The services are started, their env text is written to a file, and VEXARO_ENV_FILE is set,
    // all before runStartupSequence is called, so the file is in place when startup runs.
    static void SetUpTestSuite() {
        const QString asset = readText(qEnvironmentVariable("VEXARO_ENV_ASSET"));
        services::ServicesOptions options;
        options.portalAlphabet = EnvConfig::parse(asset).value("DATA_ENCODE_ALPHABET");
        // The editor is expected to show the first account's name and password split out of the
        // portal's provider playlist. The add step types the second account.
        options.accounts = {{"vexaro", "demo1234"}, {kUser, kPassword}};
        // No demo playlist is asked for. The test then asserts exactly two playlists when the
        // screen first opens, and counts tile indices from there.
        options.demoPlaylist = false;
        // These four support values reappear verbatim in the contact step's expected links, so
        // changing one here means changing that list too.
        options.supportWhatsapp = "15550100";
        options.supportTelegram = "vexaro_support";
        options.supportEmail = "help+desk@vexaro.invalid";
        options.supportViber = "15550111";
        s_services = new LocalServices(options);
        // The server runs on its own thread, so it can answer the app's requests while the test
        // thread spins the event loop in its waits.
        ASSERT_TRUE(s_services->start(0, LoopbackHttpServer::Threading::OwnThread));
        s_editPath = EnvConfig::parse(asset).value("PORTAL_PLAYLIST_EDIT_PATH");
        s_deletePath = EnvConfig::parse(asset).value("PORTAL_PLAYLIST_DELETE_PATH");
        // The file goes in the home directory. It is fully written and closed before the variable
        // that points at it is set.
        const QString envPath = QDir::home().filePath("playlist-e2e.env");
        QFile env(envPath);
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(s_services->envText(asset).toUtf8());
        env.close();
        qputenv("VEXARO_ENV_FILE", envPath.toUtf8());

        QString error;
        StartupOptions startup;
        // Playback is not exercised here, so startup runs without the media engine. A non-zero
        // return fails the suite setup and reports the error text.
        startup.mediaEngine = false;
        ASSERT_EQ(runStartupSequence(startup, &error), 0) << error.toStdString();
        views::MyAppOptions app;
        app.provideStateHolders = provideStateHolders;
        s_app = new MyApp(app);
        // A fixed 1280×720 window keeps the grid layout and the screenshots the same from run to
        // run. Waiting for the window to be exposed makes grabs and keyboard focus meaningful
        // before the test starts.
        s_app->window()->resize(1280, 720);
        s_app->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s_app->window()));
        // mkpath creates the screenshot folder and any missing parents; shot() writes there.
        QDir().mkpath(shots());
    }
    // Teardown runs in reverse order. The link opener is reset so no callback that captured the
    // test's locals outlives it. The app is deleted before the registry is reset, the services are
    // deleted last, and both pointers are nulled.
    static void TearDownTestSuite() {
        setLinkOpener({});
        delete s_app;
        s_app = nullptr;
        ServiceRegistry::instance().reset();
        delete s_services;
        s_services = nullptr;
    }

    // Screenshots go to VEXARO_SHOTS, or to the system temp folder when that variable is unset.
    static QString shots() { return qEnvironmentVariable("VEXARO_SHOTS", QDir::tempPath()); }
    static void shot(const QString& name) {
        s_app->window()->grab().save(shots() + "/" + name + ".png");
    }

    // top() is whatever screen is on top of the route stack. topAs gives null when that screen is
    // of another type, and the waits read null as "not there yet".
    static kit::Screen* top() { return s_app->routes()->top(); }
    template <typename T>
    static T* topAs() {
        return qobject_cast<T*>(top());
    }
    // The topmost overlay. Callers such as deleteTile check it for null before looking inside it.
    static kit::Overlay* dialog() { return s_app->overlays()->top(); }
    // Both blocs are looked up in the app's locator and dereferenced, so they must be registered
    // once the app is built.
    static ContentBloc& content() { return *s_app->locator().find<ContentBloc>(); }
    static PlayListBloc& playlists() { return *s_app->locator().find<PlayListBloc>(); }

    // A key-down and key-up at the focused widget, as the display delivers them.
    static void key(int qtKey) {
        // The events go to the focused widget, or to the window when nothing has focus. sendEvent
        // delivers them at once. The 80 ms spin afterwards lets the reactions they queue (focus
        // moves, pushes, menus) run before the next check.
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : s_app->window();
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier);
        QApplication::sendEvent(to, &up);
        spin(80);
    }
    // keyClicks sends to the focused widget, so a field must hold the focus before any text is
    // typed.
    static void typeKeys(const QString& text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        spin(50);
    }
    // A pushed screen takes the keyboard once it is shown.
    static void waitForKeyboard(QWidget* screen) {
        // Passes when the screen itself, or any widget inside it, has the focus. It is used after
        // a push, before the first arrow key is sent to the new screen.
        waitUntil([screen] {
            return QApplication::focusWidget() == screen ||
                   screen->isAncestorOf(QApplication::focusWidget());
        });
    }
    // A missing button fails here and reports its name. An ASSERT inside a void helper only
    // returns from the helper, so the calling test goes on with the failure recorded. The 30 ms
    // spin lets the click's effects start.
    static void clickIn(QWidget* root, const char* name) {
        QAbstractButton* button = root ? root->findChild<QAbstractButton*>(name) : nullptr;
        ASSERT_TRUE(button) << name;
        button->click();
        spin(30);
    }
    // Compares the latest toast exactly with `text` and returns whether it matched within the
    // limit, 20 s by default.
    static bool waitToast(const QString& text, std::chrono::milliseconds limit = 20s) {
        return waitUntil([&] { return UtilRepository::lastToastText() == text; }, limit);
    }

    static views::HomeScreen* home() { return topAs<views::HomeScreen>(); }
    // Returns null unless the home screen is on top. Otherwise it clicks the playlists tile, waits
    // for the playlist screen and gives its entrance 100 ms. It then returns that screen, which is
    // still null if the screen never appeared.
    static PlaylistScreen* openPlaylists() {
        views::HomeScreen* h = topAs<views::HomeScreen>();
        if (!h)
            return nullptr;
        h->onClick(views::kTilePlaylists);
        waitUntil([] { return topAs<PlaylistScreen>() != nullptr; });
        spin(100);
        return topAs<PlaylistScreen>();
    }
    // Moves the grid's focus to `index` with arrows from wherever it is.
    static void focusTile(PlaylistScreen* screen, int index) {
        // Each step presses one arrow toward the target, up to 20 presses. Right runs across the
        // end of a row to the next tile, so Left and Right alone reach any index. For example,
        // going from 0 to 2 takes Right, Right. If a target is never reached, the loop ends after
        // 20 presses, and menuAction asserts on the result.
        for (int guard = 0; guard < 20 && screen->focusedIndex() != index; ++guard)
            key(screen->focusedIndex() < index ? Qt::Key_Right : Qt::Key_Left);
    }
    // The decoded JSON of the portal requests to `path`.
    static QList<QJsonObject> portalCalls(const QString& path) {
        // Keeps the requests whose path equals `path` exactly, in the order the services list
        // them, and parses each body as a JSON object. A body that is not a JSON object gives an
        // empty object. Callers take last() as the newest request.
        QList<QJsonObject> out;
        for (const auto& r : s_services->portalRequests())
            if (r.path == path)
                out << QJsonDocument::fromJson(r.json).object();
        return out;
    }
    // The playlist's box file: the name StorageRepository::setBoxName derives from the id, plus
    // ".arka", in the app's local data folder. The delete step checks that it exists before the
    // delete and is gone after.
    static QString boxFile(const QString& id) {
        return QDir(AppConstants::LOCAL_DATA_PATH)
            .filePath(StorageRepository::setBoxName(id) + ".arka");
    }
    // Returns the first index whose title matches, or -1. Callers assert that the result is not
    // negative before using it.
    static int indexOfTitle(PlaylistScreen* screen, const QString& title) {
        for (int i = 0; i < screen->playlists().size(); ++i)
            if (screen->playlists()[i]->title == title)
                return i;
        return -1;
    }
    // Opens the menu of a tile by keyboard and presses one of its buttons.
    static void menuAction(PlaylistScreen* screen, int index, const char* button) {
        // The focus must reach the tile before Return is pressed, or the menu would open for
        // another playlist. The wait for screen->menu() and the short spin let the menu dialog lay
        // out before its button is looked up in the top overlay.
        focusTile(screen, index);
        ASSERT_EQ(screen->focusedIndex(), index);
        key(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return screen->menu() != nullptr; }));
        spin(50);
        shot("playlist_menu");
        clickIn(dialog(), button);
    }
    // Delete asks for confirmation. After the menu's delete button, the helper waits for an
    // overlay holding a yes button and presses it. The request and its toast follow
    // asynchronously.
    static void deleteTile(PlaylistScreen* screen, int index) {
        menuAction(screen, index, "deleteButton");
        ASSERT_TRUE(waitUntil(
            [] { return dialog() && dialog()->findChild<QAbstractButton*>("yesButton"); }));
        shot("playlist_delete_prompt");
        clickIn(dialog(), "yesButton");
    }

    // Inline statics, set once per suite and cleared in TearDownTestSuite.
    static inline LocalServices* s_services = nullptr;
    static inline MyApp* s_app = nullptr;
    static inline QString s_editPath, s_deletePath;
};

TEST_F(PlaylistE2eTest, ContactQrCodesAddEditConnectDeleteAndBackToSplash) {
    // The first start logs in and loads the catalogue, so both waits allow 60 s.
    ASSERT_TRUE(waitUntil([] { return home() != nullptr; }, 60s));
    ASSERT_TRUE(waitUntil([] { return !content().state().channels.isEmpty(); }, 60s));
    QStringList opened;
    // Links are recorded in fully encoded form instead of being opened. Returning true reports
    // them as opened.
    setLinkOpener([&](const QUrl& url) {
        opened << url.toString(QUrl::FullyEncoded);
        return true;
    });

    // ----- contact view: every code decodes to its link; Escape closes it --------------------
    home()->onClick(views::kTileContact);
    // The contact view is shown as an overlay whose content is a ContactUs. The wait allows for it
    // being built after the click.
    ASSERT_TRUE(
        waitUntil([] { return dialog() && qobject_cast<ContactUs*>(dialog()->content()); }));
    auto* contact = qobject_cast<ContactUs*>(dialog()->content());
    spin(200);
    shot("contact_us");
    // The four cards come in the order of `expected`, each built from the support values given in
    // SetUpTestSuite. The mail link keeps its "+" unencoded.
    const auto cards = contact->findChildren<QRCodeCustomeView*>();
    ASSERT_EQ(cards.size(), 4);
    const QStringList expected = {"https://api.whatsapp.com/send?phone=15550100",
                                  "https://t.me/vexaro_support", "viber://chat?number=15550111",
                                  "mailto:help+desk@vexaro.invalid"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cards[i]->data(), expected[i]);
        // Each card's data is always compared. The rendered code is decoded only when a QR decoder
        // is available.
        if (testing::haveQrDecoder()) {
            EXPECT_EQ(testing::decodeQr(cards[i]->grab().toImage()), expected[i]) << i;
        }
    }
    // The fourth contact button is the mail one, so its link must be the only one opened.
    contact->findChildren<QAbstractButton*>("contactLink").at(3)->click();
    EXPECT_EQ(opened, QStringList{"mailto:help+desk@vexaro.invalid"});
    key(Qt::Key_Escape);
    // Escape must close the overlay, leaving none on top of home.
    EXPECT_TRUE(waitUntil([] { return s_app->overlays()->count() == 0; }));

    // ----- playlist screen: the management code, masked URLs --------------------------------
    PlaylistScreen* screen = openPlaylists();
    // The portal provides two playlists at start. With the add tile, the grid holds three tiles in
    // one row, and the arrow checks below rely on that layout.
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->playlists().size(), 2);
    shot("playlist_screen");
    auto* qr = screen->findChild<QRCodeView*>();
    ASSERT_TRUE(qr);
    // The management code carries the device key, and the view must encode the whole URL
    // unchanged.
    EXPECT_TRUE(AppConstants::MANAGEMENT_URL.contains("device_key="));
    EXPECT_EQ(qr->data(), AppConstants::MANAGEMENT_URL);
    if (testing::haveQrDecoder()) {
        // Light modules on the dark pane: read as a phone does, with the picture inverted. The
        // window is read until the screen's entrance has settled over the code.
        QString read;
        // Decoding repeats until the window grab shows the code settled. The area cut out is the
        // QR view's rectangle mapped into window coordinates, and `true` asks for the inverted
        // reading.
        waitUntil([&] {
            const QRect area(qr->mapTo(screen->window(), QPoint(0, 0)), qr->size());
            read = testing::decodeQr(screen->window()->grab().toImage().copy(area), true);
            return read == AppConstants::MANAGEMENT_URL;
        });
        EXPECT_EQ(read, AppConstants::MANAGEMENT_URL);
    }
    // The first tile's URL, as the grid shows it, must not reveal the first account's password.
    const QString firstUrl = screen->gridModel()
                                 ->data(screen->gridModel()->index(0), PlaylistGridModel::UrlRole)
                                 .toString();
    EXPECT_FALSE(firstUrl.contains("demo1234")) << firstUrl.toStdString();
    // The grid opens with its first tile marked and holding the keyboard; the arrows move from it
    // (two playlists and the add tile: one row, nothing below).
    EXPECT_EQ(screen->focusedIndex(), 0);
    // Focus moves to the grid asynchronously after the push, hence the wait. With only one row,
    // Down has nowhere to go and stays on 0.
    EXPECT_TRUE(waitUntil([&] { return screen->grid()->hasFocus(); }));
    key(Qt::Key_Down);
    EXPECT_EQ(screen->focusedIndex(), 0);
    key(Qt::Key_Right);
    EXPECT_EQ(screen->focusedIndex(), 1);
    key(Qt::Key_Left);
    EXPECT_EQ(screen->focusedIndex(), 0);

    // ----- the portal's provider playlist edited unchanged by keys still logs in --------------
    const int provider = indexOfTitle(screen, "Local Provider");
    ASSERT_GE(provider, 0);
    const QString providerId = screen->playlists()[provider]->id;
    // The portal's provider playlist starts as the selected one. Its stored URL is exactly the
    // services' provider playlist URL, which the edit requests are later compared with.
    ASSERT_EQ(playlists().state().selectedPlaylistId.value_or(""), providerId);
    ASSERT_EQ(screen->playlists()[provider]->url, s_services->providerPlaylistUrl());
    // First through the M3U tab, which holds the whole URL, then through the provider tab.
    for (const bool throughM3u : {true, false}) {
        // Two rounds. Each adds one edit request to the services' log.
        SCOPED_TRACE(throughM3u ? "saved from the M3U tab" : "saved from the provider tab");
        menuAction(screen, provider, "editButton");
        ASSERT_TRUE(waitUntil([] { return topAs<EditPlaylistScreen>() != nullptr; }));
        auto* editor = topAs<EditPlaylistScreen>();
        // A provider URL opens on the provider tab, with the base URL, user name and password
        // split out of it. Running the same check after switching tabs shows that nothing was
        // lost.
        auto fieldsAsOpened = [&] {
            EXPECT_FALSE(editor->m3uMode());
            EXPECT_EQ(editor->urlField()->lineEdit()->text(), s_services->baseUrl());
            EXPECT_EQ(editor->userField()->lineEdit()->text(), "vexaro");
            EXPECT_EQ(editor->passwordField()->lineEdit()->text(), "demo1234");
        };
        fieldsAsOpened();
        // The key path: Down enters the name field, Up reaches the provider tab the editor opened
        // on, Left moves to the M3U tab, and Return switches to it.
        waitForKeyboard(editor);
        key(Qt::Key_Down);
        ASSERT_EQ(QApplication::focusWidget(), editor->nameField()->lineEdit());
        key(Qt::Key_Up);  // the provider tab
        ASSERT_EQ(QApplication::focusWidget(), editor->findChild<QWidget*>("xtremeTab"));
        key(Qt::Key_Left);
        key(Qt::Key_Return);  // the M3U tab: the whole URL, its password masked
        ASSERT_TRUE(editor->m3uMode());
        // urlText keeps the whole stored URL while the field shows the masked form, so the first
        // account's password never appears on screen.
        EXPECT_EQ(editor->urlText(), s_services->providerPlaylistUrl());
        EXPECT_EQ(editor->urlField()->lineEdit()->text(),
                  playlist::maskedUrl(s_services->providerPlaylistUrl()));
        EXPECT_FALSE(editor->urlField()->lineEdit()->text().contains("demo1234"));
        if (throughM3u)
            shot("playlist_editor_provider_as_m3u");
        // Right and Return go back to the provider tab, which must show the same fields as when
        // the editor opened.
        key(Qt::Key_Right);
        key(Qt::Key_Return);  // back: the fields as they were
        fieldsAsOpened();
        // Return on a field moves to the next one, and on the last field it submits. The provider
        // tab has four fields, the M3U tab two.
        int fields = 4;  // name, URL, user name, password: the last one submits
        if (throughM3u) {
            key(Qt::Key_Left);
            key(Qt::Key_Return);
            ASSERT_TRUE(editor->m3uMode());
            fields = 2;  // name, URL
            // The show button after the URL field shows it in clear and masks it again.
            key(Qt::Key_Down);
            // From the M3U tab, Down reaches the name field, and two Tabs pass the URL field to
            // the show button. Return toggles the URL between clear and masked.
            key(Qt::Key_Tab);
            key(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), editor->showUrlButton());
            key(Qt::Key_Return);
            EXPECT_EQ(editor->urlField()->lineEdit()->text(), s_services->providerPlaylistUrl());
            key(Qt::Key_Return);
            EXPECT_FALSE(editor->urlField()->lineEdit()->text().contains("demo1234"));
            // Three Ups walk back from the show button, past the URL and name fields, to the M3U
            // tab. From there Down restarts the walk through the fields.
            for (int i = 0; i < 3; ++i)
                key(Qt::Key_Up);
            ASSERT_EQ(QApplication::focusWidget(), editor->findChild<QWidget*>("m3uTab"));
        }
        key(Qt::Key_Down);
        ASSERT_EQ(QApplication::focusWidget(), editor->nameField()->lineEdit());
        for (int i = 0; i < fields; ++i)
            key(Qt::Key_Return);
        // The counts are cumulative over the loop: 1 after the M3U round, 2 after the provider
        // round.
        const qsizetype calls = throughM3u ? 1 : 2;
        ASSERT_TRUE(waitUntil([&] { return portalCalls(s_editPath).size() == calls; }));
        ASSERT_TRUE(waitToast("Success to edit playlist"));
        // After saving, the editor leaves and the playlist screen is on top again before the
        // request contents are read.
        ASSERT_TRUE(waitUntil([&] { return top() == screen; }));
        ASSERT_EQ(portalCalls(s_editPath).size(), calls);
        // The newest request names the provider playlist and sends its URL byte for byte as
        // stored.
        EXPECT_EQ(portalCalls(s_editPath).last().value("playlist_id").toString(), providerId);
        EXPECT_EQ(portalCalls(s_editPath).last().value("playlist_url").toString(),
                  s_services->providerPlaylistUrl());
        // Unchanged, it keeps its type from either tab.
        EXPECT_EQ(portalCalls(s_editPath).last().value("playlist_type").toString(), "xc");
    }
    // Clearing the global credentials lets the wait below tell a fresh login from leftover values.
    // The no-content view's reload hook triggers the catalogue load.
    AppConstants::USERNAME.clear();
    AppConstants::PASSWORD.clear();
    PlaylistNoContentView::hooks().reload(s_app->window());
    EXPECT_TRUE(waitUntil(
        [] {
            // The login must again take the first account's password from the saved URL, and the
            // catalogue must load without failure.
            return AppConstants::PASSWORD == "demo1234" &&
                   content().state().status == ContentProcessStatus::LOADED &&
                   !content().state().catalogueFailed && !content().state().channels.isEmpty();
        },
        60s));
    EXPECT_EQ(AppConstants::USERNAME, "vexaro");
    // The saved playlist is still treated as a provider account, not as an M3U list.
    EXPECT_FALSE(AppConstants::IS_M3U);
    ASSERT_TRUE(waitUntil([&] { return top() == screen; }));

    // ----- add a provider playlist with credentials full of delimiters, by keys alone ---------
    focusTile(screen, 2);  // the add tile
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return topAs<EditPlaylistScreen>() != nullptr; }));
    auto* editor = topAs<EditPlaylistScreen>();
    waitForKeyboard(editor);
    key(Qt::Key_Down);  // the name field
    key(Qt::Key_Up);    // the M3U tab
    key(Qt::Key_Right);
    key(Qt::Key_Return);  // the provider tab
    // The add editor opens on the M3U tab; after Right and Return it must be on the provider tab.
    ASSERT_FALSE(editor->m3uMode());
    key(Qt::Key_Down);
    // Down enters the name field. Each typed value is followed by Return, moving through name,
    // base URL and user name, so the password field is reached last.
    for (const QString& text : {QString("Special"), s_services->baseUrl(), QString(kUser)}) {
        typeKeys(text);
        key(Qt::Key_Return);
    }
    ASSERT_EQ(QApplication::focusWidget(), editor->passwordField()->lineEdit());
    typeKeys(kPassword);
    spin(50);
    shot("playlist_editor_provider");
    // Return on the last field submits the new playlist.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitToast("Success to add playlist"));
    ASSERT_TRUE(waitUntil([&] { return top() == screen; }));
    // Adds go to the same path as edits. The two edit requests from the loop above plus this add
    // make three.
    ASSERT_EQ(portalCalls(s_editPath).size(), 3);
    const QJsonObject added = portalCalls(s_editPath).last();
    // An add carries an empty playlist id.
    EXPECT_EQ(added.value("playlist_id").toString(), "");
    EXPECT_EQ(added.value("playlist_name").toString(), "Special");
    // The credentials are percent-encoded, with a space as %20. "us&r x" becomes us%26r%20x, and
    // "p&ss=#+ 1" becomes p%26ss%3D%23%2B%201.
    EXPECT_EQ(added.value("playlist_url").toString(),
              s_services->baseUrl() + "/get.php?username=us%26r%20x&password=p%26ss%3D%23%2B%201");
    EXPECT_EQ(added.value("playlist_type").toString(), "xc");
    // The new playlist shows once the list refreshes, making three playlists, with the add tile
    // now at index 3.
    ASSERT_TRUE(waitUntil([&] { return screen->playlists().size() == 3; }));

    // ----- add an M3U playlist, then edit it -------------------------------------------------
    focusTile(screen, 3);
    // With three playlists, the add tile is at index 3.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return topAs<EditPlaylistScreen>() != nullptr; }));
    editor = topAs<EditPlaylistScreen>();
    // Text is set directly on the fields of the new editor, which opens on the M3U tab.
    editor->nameField()->lineEdit()->setText("Extra M3U");
    editor->urlField()->lineEdit()->setText(s_services->baseUrl() + "/lists/local.m3u");
    spin(50);
    shot("playlist_editor_m3u");
    clickIn(editor, "submitButton");
    ASSERT_TRUE(waitToast("Success to add playlist"));
    ASSERT_TRUE(waitUntil([&] { return top() == screen && screen->playlists().size() == 4; }));
    // An M3U add is sent with type "general", where a provider account is sent as "xc".
    EXPECT_EQ(portalCalls(s_editPath).last().value("playlist_type").toString(), "general");
    // The new playlist is appended, so it is the fourth tile, index 3.
    const QString m3uId = screen->playlists()[3]->id;

    menuAction(screen, 3, "editButton");
    ASSERT_TRUE(waitUntil([] { return topAs<EditPlaylistScreen>() != nullptr; }));
    editor = topAs<EditPlaylistScreen>();
    // Its URL does not split into provider fields, so the editor opens on the M3U tab.
    EXPECT_TRUE(editor->m3uMode());
    editor->nameField()->lineEdit()->setText("Renamed");
    clickIn(editor, "submitButton");
    ASSERT_TRUE(waitToast("Success to edit playlist"));
    ASSERT_TRUE(waitUntil([&] { return top() == screen; }));
    // The edit carries the playlist's id, the new name and the unchanged URL.
    const QJsonObject edited = portalCalls(s_editPath).last();
    EXPECT_EQ(edited.value("playlist_id").toString(), m3uId);
    EXPECT_EQ(edited.value("playlist_name").toString(), "Renamed");
    EXPECT_EQ(edited.value("playlist_url").toString(), s_services->baseUrl() + "/lists/local.m3u");
    EXPECT_TRUE(waitUntil([&] {
        return screen->playlists().size() > 3 && screen->playlists()[3]->title == "Renamed";
    }));

    // ----- connect the provider playlist: the login takes the credentials as typed ------------
    const int special = indexOfTitle(screen, "Special");
    const QString specialId = screen->playlists()[special]->id;
    // Connecting to another playlist can close and destroy the screen. The QPointer then turns
    // null, so the wait below does not touch a deleted screen.
    QPointer<PlaylistScreen> alive(screen);
    menuAction(screen, special, "connectButton");
    // The spinner is up at once, before the selection finishes.
    EXPECT_TRUE(screen->loading());
    spin(100);
    shot("playlist_connecting");
    // Connecting logs in and loads a catalogue, so the wait allows 40 s. Home must then be on top.
    ASSERT_TRUE(waitUntil([&] { return !alive || top() != screen; }, 40s));
    ASSERT_TRUE(waitUntil([] { return home() != nullptr; }));
    EXPECT_EQ(playlists().state().selectedPlaylistId.value_or(""), specialId);
    // The login read the credentials back out of the stored URL exactly as they were typed in the
    // add step.
    EXPECT_EQ(AppConstants::USERNAME, kUser);
    EXPECT_EQ(AppConstants::PASSWORD, kPassword);
    EXPECT_FALSE(AppConstants::IS_M3U);  // the provider accepted the login
    ASSERT_TRUE(waitUntil([] { return !content().state().channels.isEmpty(); }, 40s));
    // The home footer names the connected playlist, and an expiry is shown. The expiry check looks
    // only at its leading "20".
    EXPECT_TRUE(waitUntil([] { return home()->footerPlaylistText().contains("Special"); }));
    EXPECT_TRUE(waitUntil([] { return home()->shownExpiry().startsWith("20"); }))
        << home()->shownExpiry().toStdString();

    // ----- a provider that cannot be read, and the reload ------------------------------------
    s_services->setScenario(services::Scenario::Html403);
    PlaylistNoContentView::hooks().reload(s_app->window());
    EXPECT_TRUE(waitUntil(
        [] {
            return content().state().status == ContentProcessStatus::LOADED &&
                   content().state().catalogueFailed;
        },
        60s));
    EXPECT_TRUE(content().state().channels.isEmpty());
    {
        // The notice the live page and the grids show for it.
        auto* page = new kit::Screen;
        // The notice is built by hand in a pushed screen only for the screenshot. leave() pops
        // that screen, and home must then be on top again.
        auto* notice = new PlaylistNoContentView(page);
        notice->setFailed(content().state().catalogueFailed);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(notice);
        s_app->routes()->push(page);
        spin(200);
        shot("playlist_no_content_failed");
        page->leave();
        ASSERT_TRUE(waitUntil([] { return home() != nullptr; }));
    }
    // With normal answers restored, a reload must clear the failure and bring the channels back
    // before the delete step.
    s_services->setScenario(services::Scenario::Normal);
    PlaylistNoContentView::hooks().reload(s_app->window());
    EXPECT_TRUE(waitUntil(
        [] { return !content().state().catalogueFailed && !content().state().channels.isEmpty(); },
        60s));

    // ----- delete the current playlist: another is selected and the box file goes ------------
    screen = openPlaylists();
    ASSERT_TRUE(screen);
    // The connected playlist has a box file on disk before it is deleted.
    ASSERT_TRUE(QFile::exists(boxFile(specialId))) << boxFile(specialId).toStdString();
    // The test expects the selection to move to the tile before the deleted one. That tile is the
    // M3U list, which is why the footer then shows no expiry.
    const QString before = screen->playlists()[special - 1]->id;
    deleteTile(screen, special);
    ASSERT_TRUE(waitToast(PlaylistScreen::kDeletedToast));
    // The delete request carries the deleted playlist's id.
    EXPECT_EQ(portalCalls(s_deletePath).last().value("playlist_id").toString(), specialId);
    EXPECT_TRUE(
        waitUntil([&] { return playlists().state().selectedPlaylistId.value_or("") == before; }));
    {
        // From the provider account to an M3U list: its expiry goes, shown as for no expiry.
        auto* homeBelow = s_app->window()->findChild<views::HomeScreen*>();
        ASSERT_TRUE(homeBelow);
        ASSERT_TRUE(screen->playlists()[special - 1]->url.endsWith("/lists/local.m3u"));
        EXPECT_TRUE(waitUntil([&] {
            return homeBelow->footerExpiryText().endsWith(" : Unlimited");
        })) << homeBelow->footerExpiryText().toStdString();
        EXPECT_EQ(homeBelow->shownExpiry(), "Unlimited");
    }
    // Deleting removes the playlist's box file, and three playlists remain.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(boxFile(specialId)); }));
    EXPECT_TRUE(waitUntil([&] { return screen->playlists().size() == 3; }));
    EXPECT_EQ(top(), screen);

    // ----- delete the rest: the last one leads back to the splash screen -----------------------
    int splashes = 0;
    // Counts the splash screens shown from here on, so the final wait can require exactly one.
    QObject::connect(s_app, &MyApp::screenShown, s_app, [&](const QString& name) {
        if (name == "splash")
            ++splashes;
    });
    // Always deletes the first tile. Each round waits for the count to drop by one, and the
    // playlist screen must stay on top while at least one playlist remains.
    while (screen && screen->playlists().size() > 1) {
        const int n = int(screen->playlists().size());
        deleteTile(screen, 0);
        ASSERT_TRUE(waitUntil([&] { return screen->playlists().size() == n - 1; }));
        EXPECT_EQ(top(), screen);
    }
    ASSERT_TRUE(screen);
    // Deleting the last playlist must show the splash screen exactly once, as the only route left.
    deleteTile(screen, 0);
    ASSERT_TRUE(waitUntil([&] { return splashes == 1; }, 20s));
    EXPECT_TRUE(topAs<views::SplashScreen>() != nullptr);
    EXPECT_EQ(s_app->routes()->depth(), 1);
    spin(300);
    shot("splash_after_last_deleted");
}

}  // namespace
}  // namespace vexaro

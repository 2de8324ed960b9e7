// The playlist screen, the editor and the portal information views without a display: the grid's
// key moves, connect, edit and delete with their rules, the editor's validation and the URLs it
// builds, masking of secrets, the contact links and QR codes, the empty-playlist view.
#include "support/route_window.h"
#include "widgets/widgets_fixture.h"

#include "repositories/playlist/provider_login.h"
#include "shared/kit/hid_usage.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/normal_btn.h"
#include "support/test_support.h"
#include "views/playlist/edit_playlist_screen.h"
#include "views/playlist/playlist_item.h"
#include "views/playlist/playlist_logic.h"
#include "views/playlist/playlist_screen.h"
#include "views/widgets/app_version/app_version.h"
#include "views/widgets/contact_us/contact_us.h"
#include "views/widgets/contact_us/open_link.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/playlist_no_content/playlist_no_content.h"
#include "views/widgets/qr_code/qr_code.h"
#include "playlist/qr_decode.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QGlyphRun>
#include <QTextLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoroTimer>

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::spin;
using testing::waitUntil;

// A KeyPress that carries only the HID usage; the remaining fields are zero or empty.
kit::KeyPress key(quint32 usage) { return kit::KeyPress{usage, 0, {}, {}}; }

// Builds a playlist with the given fields. The id and title go through QLatin1String, so they are
// read as Latin-1 text.
PlayListModelPtr model(const char* id, const char* title, const QString& url, bool demo = false,
                       bool protect = false) {
    auto p = std::make_shared<PlayListModel>();
    p->id = QLatin1String(id);
    p->title = QLatin1String(title);
    p->url = url;
    p->isDemo = demo;
    p->isProtect = protect;
    return p;
}

// ----- pure rules ------------------------------------------------------------------------------

// The keyboard's tile wears a white frame, the connected playlist an amber one; on a tile that is
// both, the amber frame sits inside the white one.
TEST(PlaylistLogic, KeyboardTileFrameStandsApartFromTheConnectedOne) {
    // Each case pairs the two roles with the frames expected. A focused tile gets a white edge, a
    // connected tile an amber edge, and a tile that is both gets a white edge with amber just
    // inside.
    struct Case {
        bool focused, connected;
        bool whiteEdge, amberEdge, amberInside;
    } cases[] = {
        {false, false, false, false, false},
        {true, false, true, false, false},
        {false, true, false, true, false},
        {true, true, true, false, true},
    };
    // A one-cell QStandardItemModel carries the focused and connected roles that the delegate
    // paints for each case.
    QStandardItemModel model(1, 1);
    PlaylistItemDelegate delegate;
    // The colour tests use fixed thresholds. White needs every channel above 200; amber needs red
    // above 200, green above 120 and blue below 90.
    auto isWhite = [](QColor c) { return std::min({c.red(), c.green(), c.blue()}) > 200; };
    auto isAmber = [](QColor c) { return c.red() > 200 && c.green() > 120 && c.blue() < 90; };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "focused " << c.focused << " connected " << c.connected);
        model.setData(model.index(0, 0), c.focused, PlaylistGridModel::FocusedRole);
        model.setData(model.index(0, 0), c.connected, PlaylistGridModel::ConnectedRole);
        // The image has the tile's size, 315×135, and is filled black, so any lit pixel comes from
        // the delegate.
        QImage image(315, 135, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        // Down the middle of the tile's top: its edge (the first lit rows), then a little inside.
        const int edgeTop = c.focused ? 0 : 5;
        bool white = false, amber = false, amberInside = false;
        // Column 150 lies near the middle of the 315-pixel width. Rows edgeTop to edgeTop+2 are
        // read as the edge, and rows edgeTop+3 to edgeTop+7 as just inside. For a focused tile
        // edgeTop is 0, so the edge is rows 0–2 and the inside rows 3–7.
        for (int y = edgeTop; y < edgeTop + 3; ++y) {
            white = white || isWhite(image.pixelColor(150, y));
            amber = amber || isAmber(image.pixelColor(150, y));
        }
        for (int y = edgeTop + 3; y < edgeTop + 8; ++y)
            amberInside = amberInside || isAmber(image.pixelColor(150, y));
        EXPECT_EQ(white, c.whiteEdge);
        EXPECT_EQ(amber, c.amberEdge);
        EXPECT_EQ(amberInside, c.amberInside);
    }
}

TEST(PlaylistLogic, GridKeyMovesTable) {
    using namespace kit::hid;
    // With three tiles to a row and count 5, playlists 0–2 fill the first row, and 3, 4 and the
    // add tile 5 fill the second. So Down from 0 gives 3, Down from 2 gives 5, and Up from 5 gives
    // 2.
    struct Row {
        int focused;
        int count;  // playlists; the add tile is index `count`
        quint32 key;
        int expected;
    } rows[] = {
        // With nothing focused every move marks the first tile (the add tile when it is alone).
        {-1, 0, kRight, 0},  {-1, 0, kTab, 0},
        {-1, 0, kDown, 0},   {-1, 0, kUp, 0},
        {-1, 0, kLeft, 0},   {-1, 2, kDown, 0},
        {-1, 5, kDown, 0},   {-1, 5, kUp, 0},
        {-1, 5, kEnter, -1}, {-1, 5, kEscape, -1},
        {0, 5, kDown, 3},    {3, 5, kDown, 3},  // nothing below row 2 but the add tile at 5
        {2, 5, kDown, 5},    {5, 5, kRight, 5},
        {5, 5, kTab, 5},  // the add tile keeps the focus
        {5, 5, kUp, 2},      {1, 5, kUp, 1},
        {2, 5, kRight, 3},  // across the end of a row
        {3, 5, kLeft, 2},    {0, 5, kLeft, 0},
        {3, 5, kEnter, 3},   {3, 5, kEscape, 3},
    };
    // moveFocus is a pure function. It takes the focused index (-1 for none), the playlist count
    // and the HID usage, and returns the new index; in the table, Enter and Escape leave the index
    // unchanged.
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << r.focused << " of " << r.count << " key " << std::hex << r.key);
        EXPECT_EQ(playlist::moveFocus(r.focused, r.count, r.key), r.expected);
    }
}

// The login reads the playlist URL back; every credential must arrive as typed.
TEST(PlaylistLogic, ProviderUrlCredentialsRoundTripThroughTheLogin) {
    // Each pair goes through buildProviderUrl and is read back two ways: by parsePlaylistUrl, as
    // the login does, and by splitProviderUrl, as the editor does. Both readings must equal the
    // input. The rows cover query delimiters, "+", spaces, "%", non-Latin text, and a password
    // that looks like another parameter.
    const std::pair<QString, QString> rows[] = {
        {"plain", "demo1234"}, {"us&r", "p&ss"},     {"a=b", "c=d"},
        {"x#y", "1#2"},        {"a+b", "p+q"},       {"with space", "pa ss"},
        {"100%", "%41"},       {"ümlaut", "пароль"}, {"user", "&password=evil"},
    };
    for (const auto& [user, password] : rows) {
        SCOPED_TRACE((user + " / " + password).toStdString());
        const QString url = playlist::buildProviderUrl("http://127.0.0.1:8080", user, password);
        const auto account = parsePlaylistUrl(url);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->server, "http://127.0.0.1:8080");
        EXPECT_EQ(account->username, user);
        EXPECT_EQ(account->password, password);
        const auto fields = playlist::splitProviderUrl(url);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->base, "http://127.0.0.1:8080");
        EXPECT_EQ(fields->username, user);
        EXPECT_EQ(fields->password, password);
    }
    // Values with no special characters are not encoded, and the user name comes before the
    // password after "/get.php?".
    EXPECT_EQ(playlist::buildProviderUrl("http://h", "u", "p"),
              "http://h/get.php?username=u&password=p");
    // A URL without the provider query does not split, so the editor treats it as an M3U list.
    EXPECT_FALSE(playlist::splitProviderUrl("http://h/list.m3u"));
}

// Real provider links split into the editor's fields as the login reads them, and come back
// exactly as they were when nothing changed; an edit replaces only the changed value.
TEST(PlaylistLogic, ProviderUrlSplitAndRebuildTable) {
    // Each row gives the split the editor must make, or none.
    struct Row {
        const char* url;
        const char* base;  // nullptr: the URL does not split and opens as an M3U URL
        const char* user;
        const char* password;
    } rows[] = {
        {"http://127.0.0.1:8080/get.php?username=U&password=secret1&type=m3u_plus&output=ts",
         "http://127.0.0.1:8080", "U", "secret1"},
        {"http://h.example:25461/get.php?password=p2&username=u2&type=m3u",
         "http://h.example:25461", "u2", "p2"},
        {"https://h.example/get.php?type=m3u_plus&username=u&output=hls&password=p",
         "https://h.example", "u", "p"},
        {"http://h.example/iptv/get.php?username=us%26r&password=p%3Dss%26x&type=m3u_plus",
         "http://h.example/iptv", "us&r", "p=ss&x"},
        {"http://h/get.php?username=a%20b&password=c+d%2B%C3%BC", "http://h", "a b", "c d+ü"},
        {"http://h/get.php?username=u&password=a=b==&type=m3u_plus", "http://h", "u", "a=b=="},
        // An unencoded "&" ends the value for the login as well.
        {"http://h/get.php?username=u&password=p&ss&type=m3u_plus", "http://h", "u", "p"},
        {"http://h/get.php?username=u", nullptr, nullptr, nullptr},
        {"http://h/get.php?USERNAME=u&PASSWORD=p", nullptr, nullptr,
         nullptr},  // no provider link to the login
        {"http://h/get.php?username=u&password=", nullptr, nullptr, nullptr},
        {"http://h/get.php?username=u&password=p#x", nullptr, nullptr, nullptr},
        {"http://h/get.php?username=u&username=v&password=p", nullptr, nullptr, nullptr},
        {"http://h/get.php?username=%20u&password=p", nullptr, nullptr, nullptr},
        {"ftp://h/get.php?username=u&password=p", nullptr, nullptr, nullptr},
        {"/get.php?username=u&password=p", nullptr, nullptr, nullptr},
        {"http://h/list.m3u?username=u&password=p", nullptr, nullptr, nullptr},
        {"http://h/playlist/u/p/m3u_plus", nullptr, nullptr, nullptr},
    };
    // Lists the query parameters other than username and password (compared case-insensitively) as
    // key=value, still encoded and in their order. This lets the test check that a rebuild keeps
    // the rest of the query.
    auto others = [](const QString& url) {
        QStringList out;
        for (const UriQuerytModel& p : uriQueryParameters(QUrl(url).query(QUrl::FullyEncoded)))
            if (p.key.toLower() != "username" && p.key.toLower() != "password")
                out << p.key + "=" + p.value;
        return out;
    };
    for (const Row& r : rows) {
        const QString url = QString::fromUtf8(r.url);
        SCOPED_TRACE(r.url);
        const auto fields = playlist::splitProviderUrl(url);
        // A row without a base must not split, and nothing else is checked for it.
        if (!r.base) {
            EXPECT_FALSE(fields);
            continue;
        }
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->base, QString::fromUtf8(r.base));
        EXPECT_EQ(fields->username, QString::fromUtf8(r.user));
        EXPECT_EQ(fields->password, QString::fromUtf8(r.password));
        // The login must read the same credentials from the URL as the editor split out of it.
        const auto login = parsePlaylistUrl(url);
        ASSERT_TRUE(login);
        EXPECT_EQ(login->username, fields->username);
        EXPECT_EQ(login->password, fields->password);

        // Unchanged: the very URL.
        EXPECT_EQ(
            playlist::rebuildProviderUrl(*fields, fields->base, fields->username, fields->password),
            url);
        // A new password with delimiters: the login reads it as typed, the rest stays.
        const QString changed =
            playlist::rebuildProviderUrl(*fields, fields->base, fields->username, "n&w=1 #+");
        // The changed password holds "&", "=", a space, "#" and "+". Rebuilt into the URL, it must
        // be read back as typed, with the user name unchanged and the other parameters the same
        // and in order.
        const auto relogin = parsePlaylistUrl(changed);
        ASSERT_TRUE(relogin);
        EXPECT_EQ(relogin->username, fields->username);
        EXPECT_EQ(relogin->password, "n&w=1 #+");
        EXPECT_EQ(others(changed), others(url));
        // A new server keeps the whole query.
        const QString moved = playlist::rebuildProviderUrl(*fields, "http://other:9000",
                                                           fields->username, fields->password);
        // A changed base replaces only its own prefix: the expected URL is the new base plus
        // everything after the old base's length. For example, with a base ending in "/iptv", the
        // rest starts at "/get.php".
        EXPECT_EQ(moved, "http://other:9000" + url.mid(fields->base.size()));
    }
}

// In every row the password becomes six dots, whatever its length: "secret" and "s" both turn into
// six. Everything after the password is dropped, including a user name that follows it and
// parameters such as type. In the path form, the segment holding the password is masked in place,
// and a URL without credentials comes back unchanged.
TEST(PlaylistLogic, SecretsMaskedTable) {
    const QString dots(6, playlist::kMaskDot);
    const std::pair<const char*, QString> rows[] = {
        {"http://h:8080/get.php?username=u&password=secret",
         "http://h:8080/get.php?username=u&password=" + dots},
        {"http://h/get.php?username=u&password=s&type=m3u_plus",
         "http://h/get.php?username=u&password=" + dots},
        {"http://h/get.php?password=p&username=u", "http://h/get.php?password=" + dots},
        {"http://h/playlist/u/verysecret/m3u_plus", "http://h/playlist/u/" + dots + "/m3u_plus"},
        {"http://h/lists/local.m3u", "http://h/lists/local.m3u"},
    };
    for (const auto& [url, expected] : rows) {
        SCOPED_TRACE(url);
        EXPECT_EQ(playlist::maskedUrl(QString::fromUtf8(url)), expected);
        // None of the masked forms may contain "secret".
        EXPECT_FALSE(playlist::maskedUrl(QString::fromUtf8(url)).contains("secret"));
    }
}

TEST(ContactLinks, ValuesArePercentEncodedTable) {
    // Each row gives the four support values and the links expected from them, in the order
    // contactLinks returns them.
    struct Row {
        const char* whatsapp;
        const char* telegram;
        const char* viber;
        const char* email;
        const char* links[4];
    } rows[] = {
        {"15550100",
         "vexaro_support",
         "15550111",
         "support@vexaro.invalid",
         {"https://api.whatsapp.com/send?phone=15550100", "https://t.me/vexaro_support",
          "viber://chat?number=15550111", "mailto:support@vexaro.invalid"}},
        {"1555 01&x=1",
         "a/b?c",
         "+49#1",
         "a b+c@x.invalid?cc=e@x",
         {"https://api.whatsapp.com/send?phone=1555%2001%26x%3D1", "https://t.me/a%2Fb%3Fc",
          "viber://chat?number=%2B49%231", "mailto:a%20b+c@x.invalid%3Fcc%3De@x"}},
        {"",
         "",
         "",
         "",
         {"https://api.whatsapp.com/send?phone=", "https://t.me/",
          "viber://chat?number=", "mailto:"}},
    };
    // The second row shows what gets encoded: a space as %20, "&" as %26, "=" as %3D, "/" as %2F,
    // "?" as %3F, "#" as %23, and the leading "+" of a number as %2B. The mail value keeps its "+"
    // and "@". The empty row gives the bare prefixes.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.whatsapp);
        // The support values are process-wide AppConstants, so each row overwrites them before
        // contactLinks reads them.
        AppConstants::SUPPORT_WHATSAPP = r.whatsapp;
        AppConstants::SUPPORT_TELEGRAM = r.telegram;
        AppConstants::SUPPORT_VIBER = r.viber;
        AppConstants::SUPPORT_EMAIL = r.email;
        const QList<ContactLink> links = ContactUs::contactLinks();
        ASSERT_EQ(links.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(links[i].link, QString::fromUtf8(r.links[i]));
            // The QR code carries the same text as the link the button opens.
            EXPECT_EQ(links[i].qrData, links[i].link);
        }
        // Shown whole in their own direction, the sign inside (a right-to-left window would move
        // a bare "+" or "@" to the far end).
        EXPECT_EQ(links[0].buttonText, isolated(QString("+") + r.whatsapp));
        EXPECT_EQ(links[1].buttonText, isolated(QString("@") + r.telegram));
        EXPECT_EQ(links[2].buttonText, isolated(QString("+") + r.viber));
        EXPECT_EQ(links[3].buttonText, isolated(QString(r.email)));
    }
}

// In a right-to-left window (Arabic) each contact still reads "+15550100", "@vexaro_support": the
// sign stands left of what follows it, as the text layout of a right-to-left paragraph draws it.
TEST(ContactLinks, SignsStayBeforeTheirNumbersInARightToLeftWindow) {
    // Plain values, so that only the direction handling is under test.
    AppConstants::SUPPORT_WHATSAPP = QStringLiteral("15550100");
    AppConstants::SUPPORT_TELEGRAM = QStringLiteral("vexaro_support");
    AppConstants::SUPPORT_VIBER = QStringLiteral("15550111");
    AppConstants::SUPPORT_EMAIL = QStringLiteral("support@vexaro.invalid");
    // Whether the text's glyphs stand, left to right, as they do in a left-to-right line: the
    // sign still before its number. Glyph positions, not cursor ones: a cursor between two
    // directions has two places.
    auto glyphsLeftToRight = [](const QString& text, Qt::LayoutDirection direction) {
        // Lays the text out as a single line in the given direction and pairs every glyph with its
        // x position. It then sorts by x and returns the glyph indices from left to right.
        QTextLayout layout(text, QFont());
        QTextOption option;
        option.setTextDirection(direction);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<std::pair<qreal, quint32>> placed;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                placed.append({positions[i].x(), glyphs[i]});
        }
        // Sorting the pairs orders them by x first; the glyph index only breaks ties.
        std::sort(placed.begin(), placed.end());
        QList<quint32> order;
        for (const auto& [x, glyph] : placed)
            order.append(glyph);
        return order;
    };
    auto readsLeftToRight = [&](const QString& text) {
        // The plain text is the shown text with the marks U+2068 and U+2069 removed. Its
        // left-to-right glyph order is the reading that the right-to-left layout must reproduce.
        QString plain = text;
        plain.remove(QChar(0x2068)).remove(QChar(0x2069));
        const QList<quint32> expected = glyphsLeftToRight(plain, Qt::LeftToRight);
        QList<quint32> shown = glyphsLeftToRight(text, Qt::RightToLeft);
        // Glyphs missing from the plain layout are dropped before comparing, so any glyphs drawn
        // for the marks themselves do not count. An empty expected order fails the check.
        shown.removeIf([&](quint32 glyph) { return !expected.contains(glyph); });  // the marks' own
        return !expected.isEmpty() && shown == expected;
    };
    // Without isolation, the sign moves in a right-to-left paragraph, which shows that the check
    // can fail.
    EXPECT_FALSE(
        readsLeftToRight(QStringLiteral("+15550100")));  // the bare sign goes to the far end
    const QList<ContactLink> links = ContactUs::contactLinks();
    ASSERT_EQ(links.size(), 4);
    for (const ContactLink& link : links)
        EXPECT_TRUE(readsLeftToRight(link.buttonText)) << link.buttonText.toStdString();
}

// ----- views ---------------------------------------------------------------------------------

class PlaylistViews : public testing::WidgetWorld {
protected:
    // Every test starts in English on a route stack. Selecting a playlist only records its id and
    // succeeds, and opened links are recorded in fully encoded form.
    void SetUp() override {
        WidgetWorld::SetUp();
        localization.setLanguageCode("en");
        routes = testing::addRouteStack(*window);
        world->selector = [this](BlocLocator*, QString id) -> QCoro::Task<bool> {
            selected << id;
            co_return true;
        };
        setLinkOpener([this](const QUrl& url) {
            opened << url.toString(QUrl::FullyEncoded);
            return true;
        });
    }
    void TearDown() override {
        // The link opener is reset before the world is torn down, so no later code calls back into
        // this fixture's list.
        setLinkOpener({});
        WidgetWorld::TearDown();
    }

    // Playlists a, b (current), demo d, protected p.
    void givePlaylists(QList<PlayListModelPtr> list, const char* current = "b") {
        // Replaces the holder's list, selects `current` and waits for the bloc to settle. A settle
        // failure ends the helper with the assertion.
        world->playlists().updatePlayLists(std::move(list));
        world->playlists().selectPlayList(nullptr, current, true);
        ASSERT_TRUE(world->settle());
    }
    // Tiles 0–3 are a provider account with a password, the current M3U list, a demo list and a
    // protected list. The add tile follows at 4.
    QList<PlayListModelPtr> fourPlaylists() const {
        return {model("a", "Alpha", "http://127.0.0.1/get.php?username=u&password=topsecret"),
                model("b", "Beta", "http://127.0.0.1/b.m3u"),
                model("d", "Demo", "http://127.0.0.1/d.m3u", true),
                model("p", "Guarded", "http://127.0.0.1/p.m3u", false, true)};
    }

    // Fills in the services the test leaves unset and pushes the screen onto the route stack. The
    // bloc is always the world's, and showSplash always counts into `splashes`.
    PlaylistScreen* open(PlaylistScreenServices s = {}) {
        s.bloc = &world->playlists();
        if (!s.deletePlaylist)
            s.deletePlaylist = [this](QString id) -> QCoro::Task<bool> {
                deleted << id;
                co_await QCoro::sleepFor(20ms);
                if (!deleteAnswer)
                    co_return false;
                QList<PlayListModelPtr> rest;
                for (const auto& p : *world->playlists().state().playlists)
                    if (p->id != id)
                        rest << p;
                world->playlists().updatePlayLists(rest);
                co_return true;
            };
        if (!s.makeEditor)
            s.makeEditor = [this](PlayListModelPtr p) {
                editors << (p ? p->id : QString("(add)"));
                return new EditPlaylistScreen(p, {.editPlaylist = {},
                                                  .currentIsDemo = [] { return false; },
                                                  .showSplash = {},
                                                  .makeHolders = {}});
            };
        s.showSplash = [this] { ++splashes; };
        auto* screen = new PlaylistScreen(s);
        routes->push(screen);
        spin(30);
        return screen;
    }
    // Keys go straight to the screen's handleKeyboard, without widget focus. The 70 ms spin lets
    // the focus move and any push or menu follow.
    void press(PlaylistScreen* screen, quint32 usage) {
        screen->handleKeyboard(key(usage));
        spin(70);
    }
    // A named button of the top dialog, or null when no dialog is up.
    QAbstractButton* menuButton(const char* name) const {
        return topDialog() ? topDialog()->findChild<QAbstractButton*>(name) : nullptr;
    }

    kit::RouteStack* routes = nullptr;
    QStringList selected, deleted, editors, opened;
    // Whether the delete service succeeds; tests flip it before a delete.
    bool deleteAnswer = true;
    int splashes = 0;
};

TEST_F(PlaylistViews, TilesShowTitlesMaskedUrlsProtectedAndTheCurrentMark) {
    givePlaylists(fourPlaylists());
    PlaylistScreen* screen = open();
    PlaylistGridModel* m = screen->gridModel();
    // Four playlists and the add tile make five rows.
    ASSERT_EQ(m->rowCount(), 5);
    auto data = [&](int row, int role) { return m->data(m->index(row), role); };
    EXPECT_EQ(data(0, PlaylistGridModel::TitleRole).toString(), "Alpha");
    // The provider URL is shown masked: everything up to "password=" stays, and the password does
    // not.
    EXPECT_FALSE(data(0, PlaylistGridModel::UrlRole).toString().contains("topsecret"));
    EXPECT_TRUE(data(0, PlaylistGridModel::UrlRole)
                    .toString()
                    .startsWith("http://127.0.0.1/get.php?username=u&password="));
    // A protected playlist shows "Protected" in place of its URL.
    EXPECT_EQ(data(3, PlaylistGridModel::UrlRole).toString(), "Protected");
    // Only the current playlist, "b", is marked as connected.
    EXPECT_TRUE(data(1, PlaylistGridModel::ConnectedRole).toBool());
    EXPECT_FALSE(data(0, PlaylistGridModel::ConnectedRole).toBool());
    EXPECT_TRUE(data(4, PlaylistGridModel::AddTileRole).toBool());
    EXPECT_EQ(data(4, PlaylistGridModel::TitleRole).toString(), "Add Playlist");
    // Three tiles to a row, the fourth below the first.
    const auto rect = [&](int row) { return screen->grid()->visualRect(m->index(row)); };
    // Tiles 0–2 share a row, left to right, and tile 3 starts a new row under tile 0.
    EXPECT_EQ(rect(2).top(), rect(0).top());
    EXPECT_GT(rect(2).left(), rect(1).left());
    EXPECT_GT(rect(3).top(), rect(0).top());
    EXPECT_EQ(rect(3).left(), rect(0).left());
    // A new list from the holder rebuilds the grid and keeps the focused index.
    press(screen, kit::hid::kRight);
    // Right first moves the focus to 1. After the list shrinks to two playlists, the rows are
    // those two plus the add tile, and focus index 1 is kept.
    world->playlists().updatePlayLists(fourPlaylists().mid(0, 2));
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(screen->focusedIndex(), 1);
}

TEST_F(PlaylistViews, KeysMoveFocusAndEnterOpensTheMenuOrOneEditor) {
    givePlaylists(fourPlaylists());
    PlaylistScreen* screen = open();
    // It opens with the first tile marked and the grid holding the keyboard.
    EXPECT_EQ(screen->focusedIndex(), 0);
    EXPECT_TRUE(waitUntil([&] { return screen->grid()->hasFocus(); }));
    EXPECT_EQ(screen->grid()->currentRow(), 0);
    press(screen, kit::hid::kDown);  // the first Down moves one row from the marked tile
    // Down from tile 0 goes to 3, one row below. The grid's current row follows after a moment.
    EXPECT_EQ(screen->focusedIndex(), 3);
    EXPECT_TRUE(waitUntil([&] { return screen->grid()->currentRow() == 3; }));
    press(screen, kit::hid::kDown);
    EXPECT_EQ(screen->focusedIndex(), 3);  // 6 is past the add tile at 4
    // Right from 3 reaches the add tile at 4, and the second Right leaves it there.
    press(screen, kit::hid::kRight);
    press(screen, kit::hid::kRight);
    EXPECT_EQ(screen->focusedIndex(), 4);

    // Enter twice quickly on the add tile: one editor.
    screen->handleKeyboard(key(kit::hid::kEnter));
    // The second Enter comes before the editor is pushed and must not build another one.
    // editorAllowed stays false while the editor is up and turns true once it has left.
    screen->handleKeyboard(key(kit::hid::kEnter));
    spin(60);
    EXPECT_EQ(editors, QStringList{"(add)"});
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<EditPlaylistScreen*>(routes->top()); }));
    EXPECT_FALSE(screen->editorAllowed());
    routes->top()->leave();
    ASSERT_TRUE(waitUntil([&] { return routes->top() == screen && screen->editorAllowed(); }));
    // With the editor gone, Enter builds a second one.
    press(screen, kit::hid::kEnter);
    EXPECT_EQ(editors.size(), 2);
    routes->top()->leave();
    ASSERT_TRUE(waitUntil([&] { return routes->top() == screen; }));

    // A playlist tile opens the menu of three.
    press(screen, kit::hid::kUp);
    // Up from the add tile at 4 goes to tile 1, a playlist. Enter on it opens a menu with connect,
    // edit and delete.
    press(screen, kit::hid::kEnter);
    ASSERT_TRUE(topDialog());
    EXPECT_TRUE(menuButton("connectButton") && menuButton("editButton") &&
                menuButton("deleteButton"));
    // An offscreen screenshot goes to PLAYLIST_SHOTS, or to the temp folder.
    screen->grab().save(qEnvironmentVariable("PLAYLIST_SHOTS", QDir::tempPath()) +
                        "/playlist_menu_offscreen.png");

    // Escape on the screen leaves it (the menu closed first).
    topDialog()->dismiss();
    // The menu is dismissed first; Escape on the screen then pops the screen.
    press(screen, kit::hid::kEscape);
    EXPECT_TRUE(waitUntil([&] { return routes->top() != screen; }));
}

TEST_F(PlaylistViews, EditRulesForDemoAndProtected) {
    givePlaylists(fourPlaylists());
    PlaylistScreen* screen = open();
    struct Row {
        int index;
        QString toast;  // "" opens the editor
    } rows[] = {{2, AppLocalizations::of()->cant_edit_demo()},
                {3, PlaylistScreen::kDisabledEditToast},
                {0, ""}};
    // Each row selects a tile and asks for the editor. The demo tile 2 and the protected tile 3
    // refuse with their toasts and build nothing, while tile 0 opens the editor. Because of this
    // order, the editor list holds only "a" at the end.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        screen->selectItem(r.index);
        spin(70);
        screen->goToEdit();
        spin(30);
        if (r.toast.isEmpty()) {
            EXPECT_EQ(editors, QStringList{"a"});
        } else {
            EXPECT_TRUE(editors.isEmpty());
            EXPECT_EQ(UtilRepository::lastToastText(), r.toast);
        }
    }
}

TEST_F(PlaylistViews, ConnectOnCurrentClosesAtOnceOnAnotherWaitsIgnoringInput) {
    givePlaylists(fourPlaylists());
    PlaylistScreen* screen = open();
    // The current playlist: no spinner, no selection, closed.
    ASSERT_TRUE(runTask(screen->onClick(1)));
    ASSERT_TRUE(menuButton("connectButton"));
    menuButton("connectButton")->click();
    EXPECT_TRUE(waitUntil([&] { return routes->top() != screen; }));
    EXPECT_TRUE(selected.isEmpty());

    // Another: the spinner for the wait, keys and a second connect ignored, then closed.
    PlaylistScreenServices s;
    // A 600 ms wait after selecting keeps the spinner up long enough to send input at it.
    s.connectWait = 600ms;
    screen = open(s);
    // The screen closes itself after the wait, and the QPointer turns null if the screen is
    // deleted.
    QPointer<PlaylistScreen> alive(screen);
    ASSERT_TRUE(runTask(screen->onClick(0)));
    menuButton("connectButton")->click();
    EXPECT_TRUE(screen->loading());
    // Settling runs the selector for tile 0, which is "a".
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(selected, QStringList{"a"});
    // While loading, keys, a playlist change and a click on the add tile are all ignored. The
    // focus stays on 0, the screen stays on top, no editor is built and only one selection is
    // recorded.
    press(screen, kit::hid::kRight);
    press(screen, kit::hid::kEscape);
    EXPECT_EQ(screen->focusedIndex(), 0);
    EXPECT_EQ(routes->top(), screen);
    screen->changePlaylist(false, "d");
    runTask(screen->onClick(4));
    EXPECT_EQ(editors.size(), 0);
    EXPECT_EQ(selected, QStringList{"a"});
    EXPECT_TRUE(waitUntil([&] { return !alive || routes->top() != screen; }, 5s));
    // After the wait the screen is gone, and "a" is the selected playlist.
    EXPECT_EQ(world->playlists().state().selectedPlaylistId.value_or(""), "a");

    // A screen pushed over it during the wait is not popped by the end of the wait.
    screen = open(s);
    // A third screen connects to tile 2. A screen pushed over it before its 600 ms wait ends must
    // still be on top after 800 ms.
    ASSERT_TRUE(runTask(screen->onClick(2)));
    menuButton("connectButton")->click();
    auto* over = new kit::Screen;
    routes->push(over);
    spin(800);
    EXPECT_EQ(routes->top(), over);
}

TEST_F(PlaylistViews, DeleteRulesToastsAndTheLastOneLeadsToSplash) {
    givePlaylists(fourPlaylists());
    PlaylistScreen* screen = open();
    // Selects the tile, opens the delete alert and confirms it. The 150 ms spin covers the 20 ms
    // delete service and the refresh.
    auto deleteAt = [&](int index) {
        screen->selectItem(index);
        spin(70);
        screen->showDeleteAlert();
        QAbstractButton* yes =
            topDialog() ? topDialog()->findChild<QAbstractButton*>("yesButton") : nullptr;
        ASSERT_TRUE(yes);
        yes->click();
        spin(150);
    };
    deleteAt(2);  // the demo playlist asks, then refuses without a request
    EXPECT_TRUE(waitUntil([] {
        return UtilRepository::lastToastText() == AppLocalizations::of()->cant_delete_demo();
    }));
    EXPECT_TRUE(deleted.isEmpty());

    // A failed delete still sends the request, shows the failure toast and keeps all four
    // playlists.
    deleteAnswer = false;
    deleteAt(0);
    EXPECT_TRUE(
        waitUntil([] { return UtilRepository::lastToastText() == "Failed to delete playlist"; }));
    EXPECT_EQ(deleted, QStringList{"a"});
    EXPECT_EQ(screen->gridModel()->playlistCount(), 4);

    // The protected playlist at 3 is deleted successfully, leaving three. Because playlists
    // remain, no splash is shown.
    deleteAnswer = true;
    deleteAt(3);  // the last tile: the focus stays at 3, now the add tile
    EXPECT_TRUE(
        waitUntil([&] { return UtilRepository::lastToastText() == "Success to delete playlist"; }));
    EXPECT_TRUE(waitUntil([&] { return screen->gridModel()->playlistCount() == 3; }));
    EXPECT_EQ(screen->focusedIndex(), 3);
    EXPECT_EQ(splashes, 0);

    // With a single playlist selected, deleting it leaves none and calls showSplash once.
    givePlaylists({model("z", "Only", "http://127.0.0.1/z.m3u")}, "z");
    deleteAt(0);
    EXPECT_TRUE(waitUntil([&] { return splashes == 1; }));
}

TEST_F(PlaylistViews, EmptyListShowsOnlyTheAddTile) {
    givePlaylists({});
    PlaylistScreen* screen = open();
    // With no playlists, only the add tile remains. Tab marks it, and Enter opens an add editor.
    EXPECT_EQ(screen->gridModel()->rowCount(), 1);
    press(screen, kit::hid::kTab);
    EXPECT_EQ(screen->focusedIndex(), 0);
    press(screen, kit::hid::kEnter);
    EXPECT_EQ(editors, QStringList{"(add)"});
}

// ----- editor --------------------------------------------------------------------------------

class EditorViews : public PlaylistViews {
protected:
    // The edit service records [id, name, URL, type] and answers saveAnswer. currentIsDemo reports
    // demoCurrent, and showSplash counts into `splashes`.
    EditPlaylistScreen* editor(PlayListModelPtr p, bool demoCurrent = false) {
        EditPlaylistServices s;
        s.editPlaylist = [this](QString id, QString name, QString url,
                                QString type) -> QCoro::Task<bool> {
            sent << QStringList{id, name, url, type};
            co_return saveAnswer;
        };
        s.currentIsDemo = [demoCurrent] { return demoCurrent; };
        s.showSplash = [this] { ++splashes; };
        auto* e = new EditPlaylistScreen(std::move(p), s);
        routes->push(e);
        spin(20);
        return e;
    }
    static void type(NormalInputWidget* field, const QString& text) {
        // Sets the text directly, without key events.
        field->lineEdit()->setText(text);
    }
    void submit(EditPlaylistScreen* e) {
        // The 60 ms spin lets the save and its toast run.
        e->submitButton()->click();
        spin(60);
    }

    QList<QStringList> sent;
    bool saveAnswer = true;
};

// The header, tabs and submit are capitals by the language's own rules: Turkish keeps the dotted
// capital I, Greek capitals lose their accents.
TEST_F(EditorViews, CapitalsFollowTheLanguage) {
    // A provider playlist, so the editor shows the edit header and the update button.
    auto provider = std::make_shared<PlayListModel>();
    provider->id = QStringLiteral("7");
    provider->title = QStringLiteral("Home");
    provider->url =
        QStringLiteral("http://127.0.0.1:1/get.php?username=u&password=p&type=m3u_plus");
    // After the switch to Turkish, the add editor's header, M3U tab and provider tab texts are
    // expected fully upper-cased.
    localization.setLanguageCode("tr");
    QStringList tr = testing::shownTexts(editor(nullptr));
    EXPECT_TRUE(tr.contains(QStringLiteral("OYNATMA LİSTESİ EKLE"))) << tr.join(u'|').toStdString();
    EXPECT_TRUE(tr.contains(QStringLiteral("M3U URL'Sİ EKLE"))) << tr.join(u'|').toStdString();
    EXPECT_TRUE(tr.contains(QStringLiteral("XTREAM-CODES-API"))) << tr.join(u'|').toStdString();
    tr = testing::shownTexts(editor(provider));
    EXPECT_TRUE(tr.contains(QStringLiteral("OYNATMA LİSTESİNİ DÜZENLE")))
        << tr.join(u'|').toStdString();
    EXPECT_TRUE(tr.contains(QStringLiteral("OYNATMA LİSTESİNİ GÜNCELLE")))
        << tr.join(u'|').toStdString();

    // In Greek, no shown text may hold an accented capital, in either the add editor or the edit
    // editor.
    localization.setLanguageCode("el");
    for (EditPlaylistScreen* e : {editor(nullptr), editor(provider)}) {
        const QStringList el = testing::shownTexts(e);
        EXPECT_TRUE(el.contains(QStringLiteral("ΠΡΟΣΘΗΚΗ URL M3U"))) << el.join(u'|').toStdString();
        for (const QString& text : el)
            EXPECT_FALSE(testing::hasAccentedGreekCapital(text)) << text.toStdString();
    }
}

TEST_F(EditorViews, ValidationMarksEmptyFieldsAndSendsNothing) {
    EditPlaylistScreen* e = editor(nullptr);
    // A new editor opens on the M3U tab, and no field is marked until the first submit.
    EXPECT_TRUE(e->m3uMode());
    EXPECT_TRUE(e->nameField()->valid());
    submit(e);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(e->nameField()->valid());
    EXPECT_FALSE(e->urlField()->valid());
    // Spaces only: no red border, yet nothing is sent.
    type(e->nameField(), "   ");
    // Spaces alone keep the border normal, yet the save is refused.
    type(e->urlField(), "  ");
    EXPECT_TRUE(e->nameField()->valid());
    submit(e);
    EXPECT_TRUE(sent.isEmpty());
    // Provider mode wants the user name and password as well.
    type(e->nameField(), "Mine");
    type(e->urlField(), "http://127.0.0.1:8080");
    // On the provider tab, the empty user and password fields are marked and nothing is sent. The
    // password is entered hidden.
    e->setM3uMode(false);
    submit(e);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(e->userField()->valid());
    EXPECT_FALSE(e->passwordField()->valid());
    EXPECT_EQ(e->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
}

TEST_F(EditorViews, UrlsSentPerModeAndToasts) {
    // Each value is trimmed before use. " us&r " becomes us%26r, and "p=ss #+ " loses its trailing
    // space to give p%3Dss%20%23%2B, appended after "/get.php?" to the trimmed base. The new
    // playlist has an empty id and type "xc".
    EditPlaylistScreen* e = editor(nullptr);
    type(e->nameField(), " Mine ");
    type(e->urlField(), " http://127.0.0.1:8080 ");
    e->setM3uMode(false);
    type(e->userField(), " us&r ");
    type(e->passwordField(), "p=ss #+ ");
    saveAnswer = false;
    submit(e);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0],
              (QStringList{"", "Mine",
                           "http://127.0.0.1:8080/get.php?username=us%26r&password=p%3Dss%20%23%2B",
                           "xc"}));
    // A failed save shows the failure toast and keeps the editor, with its texts.
    EXPECT_EQ(UtilRepository::lastToastText(), "Failed to add playlist");
    EXPECT_EQ(routes->top(), e);  // stays with its texts
    // Back on the M3U tab: the whole URL the fields make, as a list.
    e->setM3uMode(true);
    // On the M3U tab, the URL the fields built is sent whole, with type "general". Success leaves
    // the editor without a splash.
    saveAnswer = true;
    submit(e);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1],
              (QStringList{"", "Mine",
                           "http://127.0.0.1:8080/get.php?username=us%26r&password=p%3Dss%20%23%2B",
                           "general"}));
    EXPECT_EQ(UtilRepository::lastToastText(), "Success to add playlist");
    EXPECT_TRUE(waitUntil([&] { return routes->top() != e; }));
    EXPECT_EQ(splashes, 0);
}

TEST_F(EditorViews, AnAddressWithoutWebSchemeOrHostIsRefusedInTheForm) {
    EditPlaylistScreen* e = editor(nullptr);
    type(e->nameField(), "Mine");
    // Each address lacks an http or https scheme, or a host. The URL field is marked and nothing
    // is sent, while the name field stays valid.
    for (const char* bad :
         {"server:8080", "www.h.example/list.m3u", "http://", "ftp://h/list.m3u", "http//h/x"}) {
        SCOPED_TRACE(bad);
        type(e->urlField(), bad);
        submit(e);
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_FALSE(e->urlField()->valid());
        EXPECT_TRUE(e->nameField()->valid());
    }
    // The scheme is matched regardless of case, and the URL is sent exactly as typed.
    type(e->urlField(), "HTTPS://h.example:8443/list.m3u");
    EXPECT_TRUE(e->urlField()->valid());
    submit(e);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][2], "HTTPS://h.example:8443/list.m3u");
}

// As with a remote: the focused control is marked, Enter walks the fields and the last one
// submits, and the submit button takes the keyboard.
TEST_F(EditorViews, ByKeysAloneAProviderPlaylistIsAdded) {
    // A KeyRouter exists for the length of the test, and the window is made active so real key
    // events reach the focused widget.
    kit::KeyRouter router;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EditPlaylistScreen* e = editor(nullptr);
    auto focused = [] { return QApplication::focusWidget(); };
    // Sends the key to the focused widget, or to the editor when nothing has focus.
    auto press = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focused() ? focused() : e, k, m);
        spin(20);
    };
    auto typeKeys = [&](const QString& text) {
        QTest::keyClicks(focused(), text);
        spin(20);
    };
    // The focused field wears the focus colour; the others have a transparent border.
    press(Qt::Key_Down);
    ASSERT_EQ(focused(), e->nameField()->lineEdit());
    EXPECT_EQ(e->nameField()->borderColor(), QColor(0xFFFFC107));
    EXPECT_EQ(e->urlField()->borderColor(), QColor(Qt::transparent));
    // Up reaches the M3U tab, Right the provider tab, and Return switches to it.
    press(Qt::Key_Up);
    EXPECT_EQ(focused()->objectName(), "m3uTab");
    press(Qt::Key_Right);
    ASSERT_EQ(focused()->objectName(), "xtremeTab");
    press(Qt::Key_Return);
    EXPECT_FALSE(e->m3uMode());
    press(Qt::Key_Down);
    ASSERT_EQ(focused(), e->nameField()->lineEdit());
    typeKeys("Mine");
    press(Qt::Key_Return);
    ASSERT_EQ(focused(), e->urlField()->lineEdit());
    typeKeys("http://127.0.0.1:8080");
    press(Qt::Key_Return);
    ASSERT_EQ(focused(), e->userField()->lineEdit());
    typeKeys("us&r");
    // Tab moves between fields just as Return does.
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), e->passwordField()->lineEdit());
    typeKeys("p=ss");
    saveAnswer = false;
    press(Qt::Key_Return);  // the last field submits
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    // "us&r" and "p=ss" are encoded as us%26r and p%3Dss.
    EXPECT_EQ(sent[0],
              (QStringList{"", "Mine",
                           "http://127.0.0.1:8080/get.php?username=us%26r&password=p%3Dss", "xc"}));
    EXPECT_TRUE(
        waitUntil([] { return UtilRepository::lastToastText() == "Failed to add playlist"; }));
    // After a failed save, the submit button keeps the keyboard and its user highlight. Shift+Tab
    // goes back to the password field, and Down returns to submit.
    EXPECT_EQ(focused(), e->submitButton());
    EXPECT_TRUE(e->submitButton()->highlightedByUser());
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), e->passwordField()->lineEdit());
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), e->submitButton());
    saveAnswer = true;
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(UtilRepository::lastToastText(), "Success to add playlist");
    EXPECT_TRUE(waitUntil([&] { return routes->top() != e; }));
}

// Both tabs stand for one playlist: an edit in either survives a switch, and the save sends it.
TEST_F(EditorViews, TabSwitchCarriesEditsBothWays) {
    auto p =
        model("a", "Alpha",
              playlist::buildProviderUrl("http://127.0.0.1:8080", "u", "old") + "&type=m3u_plus");
    EditPlaylistScreen* e = editor(p);
    ASSERT_FALSE(e->m3uMode());
    // The password edit on the provider tab is carried into the M3U URL, with the "&" encoded and
    // the type parameter kept. The field shows the masked form.
    type(e->passwordField(), "n&w");
    e->setM3uMode(true);
    const QString edited = "http://127.0.0.1:8080/get.php?username=u&password=n%26w&type=m3u_plus";
    EXPECT_EQ(e->urlText(), edited);
    EXPECT_EQ(e->urlField()->lineEdit()->text(), playlist::maskedUrl(edited));
    // A provider URL typed into the M3U tab comes apart into the fields.
    type(e->urlField(), "http://127.0.0.1:9/get.php?password=x&username=y");
    // A provider URL typed on the M3U tab splits into base, user and password on switching back.
    // Because the values are unchanged, the save sends the URL as typed, password first, with type
    // "xc".
    e->setM3uMode(false);
    EXPECT_EQ(e->urlField()->lineEdit()->text(), "http://127.0.0.1:9");
    EXPECT_EQ(e->userField()->lineEdit()->text(), "y");
    EXPECT_EQ(e->passwordField()->lineEdit()->text(), "x");
    submit(e);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], (QStringList{"a", "Alpha",
                                    "http://127.0.0.1:9/get.php?password=x&username=y", "xc"}));

    // Fields that make no URL yet leave the M3U tab's text alone; a list URL does not split.
    EditPlaylistScreen* added = editor(nullptr);
    // Without a password the fields make no URL, so the M3U tab keeps the base text. A list URL
    // does not split, so the provider tab takes it as the base and keeps the user name.
    added->setM3uMode(false);
    type(added->urlField(), "http://127.0.0.1:9");
    type(added->userField(), "y");
    added->setM3uMode(true);
    EXPECT_EQ(added->urlField()->lineEdit()->text(), "http://127.0.0.1:9");
    type(added->urlField(), "http://127.0.0.1:9/list.m3u");
    added->setM3uMode(false);
    EXPECT_EQ(added->urlField()->lineEdit()->text(), "http://127.0.0.1:9/list.m3u");
    EXPECT_EQ(added->userField()->lineEdit()->text(), "y");
}

TEST_F(EditorViews, EditSplitsAProviderUrlBackAndDemoCurrentLeadsToSplash) {
    // The usual provider link, with parameters after the password.
    auto p = model("a", "Alpha",
                   playlist::buildProviderUrl("http://127.0.0.1:8080", "us&r", "se cret") +
                       "&type=m3u_plus&output=ts");
    // The current playlist is a demo, so a successful save ends with one call to showSplash.
    EditPlaylistScreen* e = editor(p, true);
    EXPECT_FALSE(e->addMode());
    EXPECT_FALSE(e->m3uMode());
    // The provider link splits into base, user and password, with the password hidden.
    EXPECT_EQ(e->urlField()->lineEdit()->text(), "http://127.0.0.1:8080");
    EXPECT_EQ(e->userField()->lineEdit()->text(), "us&r");
    EXPECT_EQ(e->passwordField()->lineEdit()->text(), "se cret");
    EXPECT_EQ(e->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    submit(e);
    ASSERT_EQ(sent.size(), 1);
    // With nothing changed, the stored URL is sent byte for byte, including the parameters after
    // the password.
    EXPECT_EQ(sent[0], (QStringList{"a", "Alpha", p->url, "xc"}));
    EXPECT_EQ(UtilRepository::lastToastText(), "Success to edit playlist");
    EXPECT_EQ(splashes, 1);

    // An M3U playlist opens on the M3U tab with its whole URL; Escape leaves.
    EditPlaylistScreen* m3u = editor(model("b", "Beta", "http://127.0.0.1/b.m3u"));
    // An M3U list opens on the M3U tab with its whole URL shown, and Escape pops the editor.
    EXPECT_TRUE(m3u->m3uMode());
    EXPECT_EQ(m3u->urlField()->lineEdit()->text(), "http://127.0.0.1/b.m3u");
    m3u->handleKeyboard(key(kit::hid::kEscape));
    EXPECT_TRUE(waitUntil([&] { return routes->top() != m3u; }));
}

// The M3U tab used to show a provider password in clear inside the URL, and an unchanged
// provider playlist saved from it was re-typed "general". The password's value shows as dots
// until the show button (or an edit) asks for it, the URL saved is the stored one byte for byte,
// and an unchanged URL keeps the type it opened with.
TEST_F(EditorViews, TheM3uTabMasksThePasswordAndAnUnchangedSaveKeepsTypeAndUrl) {
    kit::KeyRouter router;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto press = [&](QWidget* to, Qt::Key k) {
        QTest::keyClick(to, k);
        spin(20);
    };
    auto provider = model(
        "a", "Alpha",
        playlist::buildProviderUrl("http://127.0.0.1:8080", "u", "se&cret") + "&type=m3u_plus");
    // Each case gives a playlist, the tab it opens on and the type an unchanged save sends.
    struct Case {
        const char* name;
        PlayListModelPtr playlist;
        bool opensOnM3u;
        const char* type;  // what an unchanged save sends, from either tab
    } cases[] = {
        {"provider account", provider, false, "xc"},
        // A list whose path holds the password: it does not split, so it is an M3U list.
        {"path form", model("b", "Beta", "http://127.0.0.1:8080/playlist/u/se%26cret/m3u_plus"),
         true, "general"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPlaylistScreen* e = editor(c.playlist);
        ASSERT_EQ(e->m3uMode(), c.opensOnM3u);
        // The provider account is first saved unchanged from the provider tab. A fresh editor is
        // then switched to the M3U tab for the same checks.
        if (!c.opensOnM3u) {
            submit(e);  // from the provider tab
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent.takeLast(),
                      (QStringList{c.playlist->id, c.playlist->title, c.playlist->url, c.type}));
            e = editor(c.playlist);
            e->setM3uMode(true);
        }
        QLineEdit* field = e->urlField()->lineEdit();
        // The field shows the masked URL, so the encoded password is not visible, while urlText
        // holds the stored URL.
        EXPECT_EQ(field->text(), playlist::maskedUrl(c.playlist->url));
        EXPECT_FALSE(field->text().contains("se%26cret")) << field->text().toStdString();
        EXPECT_EQ(e->urlText(), c.playlist->url);
        ASSERT_TRUE(e->showUrlButton()->isVisible());
        EXPECT_FALSE(e->urlShown());
        // Saving while the URL is masked sends the stored URL and keeps the type the playlist
        // opened with.
        submit(e);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.takeLast(),
                  (QStringList{c.playlist->id, c.playlist->title, c.playlist->url, c.type}));

        // By keys: the field, Tab to the show button, Enter shows, Enter masks again.
        e = editor(c.playlist);
        e->setM3uMode(true);
        field = e->urlField()->lineEdit();
        field->setFocus();
        // Tab leads from the URL field to the show button. The button's accessible name says what
        // the next press will do.
        press(field, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), e->showUrlButton());
        const AppLocalizations* l = AppLocalizations::of(e);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(e->showUrlButton()->accessibleName(), l->show_url());
        press(e->showUrlButton(), Qt::Key_Return);
        EXPECT_TRUE(e->urlShown());
        EXPECT_EQ(field->text(), c.playlist->url);
        EXPECT_EQ(e->showUrlButton()->accessibleName(), l->hide_url())
            << "named for what it does next";
        press(e->showUrlButton(), Qt::Key_Return);
        EXPECT_FALSE(e->urlShown());
        EXPECT_EQ(field->text(), playlist::maskedUrl(c.playlist->url));
        EXPECT_EQ(e->showUrlButton()->accessibleName(), l->show_url());
        // A key that edits the masked URL shows it and takes effect; the edit is a change.
        field->setFocus();
        // End only moves the cursor, so the mask stays. Typed text shows the URL and is appended,
        // and the changed URL is saved as "general".
        press(field, Qt::Key_End);
        EXPECT_FALSE(e->urlShown());
        QTest::keyClicks(field, "&x=1");
        EXPECT_TRUE(e->urlShown());
        EXPECT_EQ(field->text(), c.playlist->url + "&x=1");
        submit(e);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.takeLast(), (QStringList{c.playlist->id, c.playlist->title,
                                                c.playlist->url + "&x=1", "general"}));
    }
}

// ----- information views ------------------------------------------------------------------------

TEST_F(PlaylistViews, ContactUsClosesWithEscapeAndBackAndCopiesTheMac) {
    // The MAC is emptied first. Both ways present the contact view as a full, non-dismissible
    // overlay. The first way copies the MAC, expects the copy toast and sends Escape through the
    // KeyRouter; the second presses the header's back button. Each must leave no overlay.
    AppConstants::MAC_ADDRESS = "";
    for (int way = 0; way < 2; ++way) {
        kit::OverlayOptions options;
        options.dismissible = false;
        options.fill = true;
        auto* contact = new ContactUs(window.get());
        UtilRepository::overlayHost(window.get())->present(contact, options);
        waitUntil([&] { return host()->count() == 1; });
        ASSERT_EQ(host()->count(), 1);
        if (way == 0) {
            contact->macAddress()->copyButton()->click();
            EXPECT_EQ(UtilRepository::lastToastText(), "Copied MAC address");
            kit::KeyRouter::dispatch(contact, key(kit::hid::kEscape));
        } else {
            contact->findChild<HeaderView*>()->backButton()->click();
        }
        EXPECT_TRUE(waitUntil([&] { return host()->count() == 0; }));
    }
}

TEST_F(PlaylistViews, ContactButtonsOpenTheirLinks) {
    // "1 55" gives 1%2055 in the link. Only the two clicked buttons are recorded, in click order.
    AppConstants::SUPPORT_WHATSAPP = "1 55";
    AppConstants::SUPPORT_EMAIL = "help@x.invalid";
    auto* contact = new ContactUs(window.get());
    contact->resize(window->size());
    contact->show();
    const auto buttons = contact->findChildren<QAbstractButton*>("contactLink");
    ASSERT_EQ(buttons.size(), 4);
    buttons[0]->click();
    buttons[3]->click();
    EXPECT_EQ(opened,
              (QStringList{"https://api.whatsapp.com/send?phone=1%2055", "mailto:help@x.invalid"}));
    // The view was created here with a parent and is deleted here.
    delete contact;
}

TEST_F(PlaylistViews, QrCodesDecodeToTheirData) {
    // The test needs a QR decoder and is skipped without one.
    if (!testing::haveQrDecoder())
        GTEST_SKIP() << "zbarimg is not installed";
    AppConstants::MANAGEMENT_URL =
        "http://127.0.0.1:8470/playlists?mac_address=AA%3ABB&device_key=123456";
    const QString data = "mailto:a%20b+c@x.invalid";
    // The contact card must decode to its data at both sizes.
    for (qreal size : {220.0, 250.0}) {
        QRCodeCustomeView card(size, "contact_mail.png", data);
        EXPECT_EQ(testing::decodeQr(card.grab().toImage()), data) << size;
    }
    // The management code is drawn on a dark pane, so it is read with the inverted flag.
    QWidget dark;
    dark.setStyleSheet("background: #161320;");
    auto* view = new QRCodeView(150, &dark);
    dark.resize(150, 150);
    view->resize(150, 150);
    EXPECT_EQ(testing::decodeQr(dark.grab().toImage(), true), AppConstants::MANAGEMENT_URL);
}

TEST_F(PlaylistViews, NoContentViewPushesOnceAndOffersReloadWhenTheLoadFailed) {
    int reloads = 0;
    int built = 0;
    // The hooks are replaced with counters for building the playlist screen and for reloads. They
    // are reset at the end so later tests see the defaults.
    PlaylistNoContentView::hooks().playlistScreen = [&] {
        ++built;
        return new kit::Screen;
    };
    PlaylistNoContentView::hooks().reload = [&](QWidget*) { ++reloads; };
    auto* host = new kit::Screen;
    auto* view = new PlaylistNoContentView(host);
    new QVBoxLayout(host);
    host->layout()->addWidget(view);
    routes->push(host);
    spin(30);
    // Without a failure, the reload button and the failure line are hidden.
    EXPECT_FALSE(view->reloadButton()->isVisible());
    EXPECT_FALSE(view->failureLine()->isVisible());
    // A second click while the first pushed screen is up builds nothing. Navigation is allowed
    // again once that screen leaves.
    view->changeButton()->click();
    view->changeButton()->click();
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(view->canNavigate());
    routes->top()->leave();
    EXPECT_TRUE(waitUntil([&] { return view->canNavigate(); }));
    // setFailed(true) shows both, and one click on reload calls the hook once.
    view->setFailed(true);
    EXPECT_TRUE(view->reloadButton()->isVisible());
    EXPECT_TRUE(view->failureLine()->isVisible());
    view->reloadButton()->click();
    EXPECT_EQ(reloads, 1);
    PlaylistNoContentView::hooks() = {};
}

TEST(AppVersion, LabelAndVersion) {
    AppConstants::APP_VERSION = "2.3.4";
    // The label and the version are joined with " : ".
    AppVersionWidget line("Version");
    EXPECT_EQ(line.text(), "Version : 2.3.4");
}

}  // namespace
}  // namespace vexaro

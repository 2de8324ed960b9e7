// Shared list elements against live holders: category counts, labels and the adult gate, the
// search box, the header and the badges.

#include "widgets_fixture.h"

#include "views/setting/widgets/pin_code_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/marquee_label.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/list/picture_cache.h"

#include "loopback_http_server.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace vexaro {
namespace {

using testing::WidgetWorld;

// Builds a bare category with only its id and title set, so each test decides what the row shows.
CategoryModelPtr category(const char* id, const char* title) {
    auto c = std::make_shared<CategoryModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    return c;
}

// Each test starts from a holder already loaded with four movies, two channels and two named
// categories, so counts and labels are read from live state.
class ListTest : public WidgetWorld {
protected:
    void SetUp() override {
        WidgetWorld::SetUp();
        M3UCatalogue lists;
        // Appends one movie with its liked, watched and progress flags; the rows below read these
        // flags back.
        auto movie = [&](const char* id, const char* cat, bool liked, bool watched,
                         double progress) {
            auto m = testing::content(id, cat);
            m->liked = liked;
            m->watched = watched;
            m->progress = progress;
            lists.movies << m;
        };
        // The flags are spread so that liked, watched and nonzero progress each hold exactly two
        // of the four movies, and category 10 holds two (m1, m2).
        movie("m1", "10", true, false, 0);
        movie("m2", "10", false, true, 0.5);
        movie("m3", "20", true, true, 0);
        movie("m4", "30", false, false, 0.1);
        auto channel = [&](const char* id, const char* cat, bool liked) {
            auto c = testing::channel(id, cat);
            c->liked = liked;
            lists.channels << c;
        };
        channel("c1", "1", true);
        channel("c2", "1", false);
        // Movies in categories 20 and 30 get no category entry, so only category 10 and channel
        // category 1 have titles.
        lists.movieCategories << category("10", "Action");
        lists.channelCategories << category("1", "News");
        // The answer is queued before the load, so loadContents receives this catalogue.
        world->source.answers.push_back({lists});
        world->content().loadContents();
        // If the load never settles, SetUp stops here rather than letting every test fail on an
        // empty holder.
        ASSERT_TRUE(world->settle());
        // Confirms all four movies arrived before any count is checked.
        ASSERT_EQ(world->content().state().movies.size(), 4);
    }
};

// The ids all, recent, continue-watching and favorites get fixed labels and ignore the title "x";
// any other id shows its title, and an unknown id such as 99 counts zero.
TEST_F(ListTest, CategoryCountsAndLabelsFollowTheSpecialIds) {
    struct Case {
        const char* id;
        const char* title;
        ContentsType type;
        const char* label;
        int count;
    } cases[] = {
        {"all", "x", ContentsType::movie, "All", 4},
        {"recent", "x", ContentsType::movie, "Recently Viewed", 2},
        {"continue-watching", "x", ContentsType::movie, "Resume to Watch", 2},
        {"favorites", "x", ContentsType::movie, "Favorite", 2},
        {"10", "Action", ContentsType::movie, "Action", 2},
        {"99", "Empty", ContentsType::movie, "Empty", 0},
        {"favorites", "x", ContentsType::series, "Favorite", 0},  // an empty type list
        {"favorites", "x", ContentsType::channel, "Favorite", 1},
        {"1", "News", ContentsType::channel, "News", 2},
        {"all", "x", ContentsType::episod, "All", 0},
    };
    // A series favourite counts zero because no series were loaded, while the channel favourite
    // counts one, since only c1 is liked.
    for (const Case& c : cases) {
        // Tags each failure with the id and the type's numeric value, so a failing row of the
        // table can be told apart.
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(int(c.type)));
        CategoryItem item(category(c.id, c.title), c.type, false, window.get());
        EXPECT_EQ(item.label(), QString::fromLatin1(c.label));
        EXPECT_EQ(item.count(), c.count);
    }
}

TEST_F(ListTest, CategoryRowLooks) {
    // The title is far wider than 300 pixels, so the label must either cut it or scroll it.
    CategoryItem item(category("10", "A very long category title that will never fit the row"),
                      ContentsType::movie, false, window.get());
    item.resize(300, 56);
    item.show();
    QApplication::processEvents();
    // Leaving the row and dropping focus clears any hover or focus state left over from show(), so
    // the resting look is what gets checked.
    leave(&item);
    item.clearFocus();
    EXPECT_EQ(item.fillColor(), QColor(Qt::transparent));
    EXPECT_FALSE(item.labelView()->isScrolling());  // cut at the end while at rest
    EXPECT_EQ(item.labelView()->textStyle().color(), QColor(Qt::white));
    // Hovering fills the row and starts the long label scrolling.
    enter(&item);
    EXPECT_EQ(item.fillColor().rgba(), 0x9B111111u);
    EXPECT_TRUE(item.labelView()->isScrolling());
    // Selection alone recolours the text and sets its pixel size to 18.
    item.setSelected(true);
    EXPECT_EQ(item.labelView()->textStyle().color(), QColor(0xFFFFC107));
    EXPECT_EQ(item.labelView()->textStyle().font().pixelSize(), 18);
}

// Tapping this category opens a PIN dialog instead of emitting activated; the tap runs only once
// the PIN is accepted.
TEST_F(ListTest, AdultCategoryRunsItsTapOnlyAfterTheRightPin) {
    CategoryItem adult(category("66", "Adult Movies"), ContentsType::movie, false, window.get());
    adult.show();
    QSignalSpy taps(&adult, &CategoryItem::activated);
    adult.click();
    EXPECT_EQ(taps.count(), 0);
    ASSERT_NE(topDialog(), nullptr);
    auto* pin = topDialog()->findChild<PinCodeWidget*>();
    ASSERT_NE(pin, nullptr);
    // A wrong PIN shows the error, empties the field and emits nothing.
    pin->submit(QStringLiteral("1111"));
    EXPECT_EQ(taps.count(), 0);
    EXPECT_TRUE(pin->wrongShown());
    EXPECT_TRUE(pin->input()->lineEdit()->text().isEmpty());
    // Cancelling by a click outside runs nothing.
    topDialog()->dismiss();
    QApplication::processEvents();
    EXPECT_EQ(taps.count(), 0);

    // A new click opens a fresh dialog, so the PIN widget has to be looked up again.
    adult.click();
    ASSERT_NE(topDialog(), nullptr);
    pin = topDialog()->findChild<PinCodeWidget*>();
    pin->input()->lineEdit()->setFocus();
    // 0000 is typed key by key and sent with Return, which submits it the way a user would; in
    // this world it is accepted.
    QTest::keyClicks(pin->input()->lineEdit(), QStringLiteral("0000"));
    QTest::keyClick(pin->input()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(taps.count(), 1);

    // An ordinary category emits activated at once on click, with no dialog.
    CategoryItem plain(category("10", "Action"), ContentsType::movie, false, window.get());
    QSignalSpy plainTaps(&plain, &CategoryItem::activated);
    plain.click();
    EXPECT_EQ(plainTaps.count(), 1);
}

TEST_F(ListTest, SearchBoxSendsEveryKeystrokeToTheHolder) {
    // Sets the holder's search text before the box exists, so the box must start from it.
    world->content().searchTitle(false, QStringLiteral("old"));
    ASSERT_TRUE(world->settle());
    SearchView::Params p;
    p.contentType = ContentsType::channel;
    p.isMain = false;
    p.leadingIcon = true;
    SearchView box(p, window.get());
    box.resize(400, 40);
    box.show();
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("old"));  // the holder's text at start
    EXPECT_EQ(box.lineEdit()->placeholderText(), QStringLiteral("Search"));
    // With the leading icon on, the search icon sits left of the field and the clear button right
    // of it.
    EXPECT_LT(box.searchIcon()->x(), box.lineEdit()->x());
    EXPECT_GT(box.clearButton()->x(), box.lineEdit()->x());

    // Clearing empties the text, and the clear button hides while the field is empty.
    box.clearButton()->click();
    ASSERT_TRUE(world->settle());
    EXPECT_FALSE(box.clearButton()->isVisible());

    // Only states emitted from here on are recorded.
    testing::Recorder<ContentBloc> recorder(world->content());
    box.lineEdit()->setFocus();
    QTest::keyClicks(box.lineEdit(), QStringLiteral("abc"));
    ASSERT_TRUE(world->settle());
    QStringList texts;
    // Each keystroke gives its own SEARCHED state, whose secondSearchTitle grows one character at
    // a time.
    for (const ContentState& s : recorder.states)
        if (s.status == ContentProcessStatus::SEARCHED)
            texts << s.secondSearchTitle;
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}));
    // The typing lands in secondSearchTitle only, so searchTitle stays empty after the clear.
    EXPECT_EQ(world->content().state().searchTitle, QString());
    EXPECT_TRUE(box.clearButton()->isVisible());
    // Return ends editing by dropping focus.
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(box.lineEdit()->hasFocus());
}

// With an onSearch callback the box reports to it instead of to the holder.
TEST_F(ListTest, ClearingSendsExactlyOneEmptySearch) {
    QStringList sent;
    SearchView::Params p;
    p.leadingIcon = false;
    p.initialText = QStringLiteral("news");
    p.onSearch = [&](const QString& text) { sent << text; };
    p.hint = QStringLiteral("Find");
    SearchView box(p, window.get());
    box.resize(500, 40);
    box.show();
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("news"));
    EXPECT_EQ(box.lineEdit()->placeholderText(), QStringLiteral("Find"));
    // Without the leading icon the layout flips: clear button on the left, search icon on the
    // right.
    EXPECT_LT(box.clearButton()->x(), box.lineEdit()->x());
    EXPECT_GT(box.searchIcon()->x(), box.lineEdit()->x());
    testing::Recorder<ContentBloc> recorder(world->content());
    box.clearButton()->click();
    // One click sends exactly one empty string, not one per deleted character.
    EXPECT_EQ(sent, QStringList{QString()});
    EXPECT_FALSE(box.clearButton()->isVisible());
    // The callback replaces the holder entirely.
    ASSERT_TRUE(world->settle());
    // Nothing reached the holder, so the recorder stays empty even after settling.
    EXPECT_TRUE(recorder.states.isEmpty());
}

TEST_F(ListTest, HeaderHighlightsItsBackIcon) {
    // The title is given in markup, which must appear as literal text.
    HeaderView header(QStringLiteral("<i>Settings</i>"), 5, 10, 20, window.get());
    header.show();
    EXPECT_EQ(header.titleLabel()->textFormat(), Qt::PlainText);  // markup shows as it stands
    header.setTitle(QStringLiteral("Settings"));
    EXPECT_EQ(header.titleLabel()->text(), QStringLiteral("Settings"));
    EXPECT_EQ(header.titleLabel()->font().pixelSize(), 35);
    EXPECT_EQ(header.backButton()->size(), QSize(30, 30));
    // The back icon is highlighted only while the pointer is over it.
    EXPECT_FALSE(header.backButton()->highlighted());
    enter(header.backButton());
    EXPECT_TRUE(header.backButton()->highlighted());
    leave(header.backButton());
    EXPECT_FALSE(header.backButton()->highlighted());
    QSignalSpy back(&header, &HeaderView::back);
    header.backButton()->click();
    // One click emits back exactly once.
    EXPECT_EQ(back.count(), 1);
}

// Ratings are trimmed, parsed and shown with one decimal; anything unparsable, empty or nan shows
// 0.0, and 9.99 rounds up into an extra digit as 10.0.
TEST(LikedWatchdTest, RatingText) {
    struct Case {
        const char* rating;
        const char* text;
    } cases[] = {
        {"7.25", "7.3"}, {"8", "8.0"},     {"", "0.0"},     {"N/A", "0.0"},   {"null", "0.0"},
        {"7.15", "7.2"}, {"9.99", "10.0"}, {"0.04", "0.0"}, {" 6.5 ", "6.5"}, {"nan", "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rating);
        EXPECT_EQ(LikedWatchdWidget::ratingText(QString::fromLatin1(c.rating)),
                  QString::fromLatin1(c.text));
    }
}

TEST(LikedWatchdTest, BadgePlaces) {
    // At width 200 with 10 as the third argument, the rating sits at x 10 and the heart at 200 -
    // 10 - 25 = 165; the numbers match an inset equal to that argument.
    LikedWatchdWidget both(true, QStringLiteral("7"), 10, true);
    both.resize(200, 40);
    EXPECT_EQ(both.ratingRect(), QRectF(10, 8, 30, 20));
    EXPECT_EQ(both.heartRect(), QRectF(165, 10, 25, 25));
    LikedWatchdWidget heartOnly(true, QString(), 5, false);
    heartOnly.resize(100, 40);
    // An empty rating text gives no rating rect.
    EXPECT_TRUE(heartOnly.ratingRect().isEmpty());
    // QRectF::right() is x plus width, so the heart ends at 100 - 5 = 95.
    EXPECT_EQ(heartOnly.heartRect().right(), 95);
    LikedWatchdWidget none(false, QString(), 5, false);
    // With the first argument false and no rating, neither badge has a place.
    EXPECT_TRUE(none.ratingRect().isEmpty());
    EXPECT_TRUE(none.heartRect().isEmpty());
}

// A cap or a cancellation that fires while a picture is read ends only that fetch; a capped one
// is not fetched again, a cancelled one is, and the cache can go while a fetch runs.
TEST(PictureCacheTest, CapsAndCancellationsWhileReading) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    // Appending 1 MiB of zeros puts both the sized and the chunked answers far above the 64 KiB
    // cap set below.
    const QByteArray big = png + QByteArray(1 << 20, '\0');
    loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route(QStringLiteral("/small.png"), [&](const loopback::HttpRequest&) {
        return loopback::HttpResponse::text(png, "image/png");
    });
    server.route(QStringLiteral("/sized.png"), [&](const loopback::HttpRequest&) {
        return loopback::HttpResponse::text(big, "image/png");
    });
    server.route(QStringLiteral("/chunked.png"), [&](const loopback::HttpRequest&) {
        auto chunked = loopback::HttpResponse::text(big, "image/png");
        chunked.chunked = true;
        return chunked;
    });
    server.route(QStringLiteral("/slow.png"), [&](const loopback::HttpRequest&) {
        // Only the first 32 KiB arrives before the answer stalls, so this fetch is still reading
        // when it is cancelled.
        return loopback::HttpResponse::stalled(
            loopback::HttpResponse::text(big.left(32 * 1024), "image/png"), 1000);
    });
    PictureCache::Options options;
    options.maxBytes = 64 * 1024;
    auto cache = std::make_unique<PictureCache>(options);
    QStringList loaded;
    QObject::connect(cache.get(), &PictureCache::loaded,
                     [&](const QString& url) { loaded << url; });
    const QString sized = server.url(QStringLiteral("/sized.png")).toString();
    const QString chunked = server.url(QStringLiteral("/chunked.png")).toString();
    const QString small = server.url(QStringLiteral("/small.png")).toString();
    const QString slow = server.url(QStringLiteral("/slow.png")).toString();
    // The sized answer states its length up front while the chunked one does not, so the cap must
    // be enforced both ways.
    cache->picture(sized);
    cache->picture(chunked);
    cache->picture(small);
    ASSERT_TRUE(
        testing::waitUntil([&] { return loaded.contains(small); }, std::chrono::seconds(10)));
    ASSERT_TRUE(
        testing::waitUntil([&] { return cache->running() == 0; }, std::chrono::seconds(10)));
    // Only the small picture ever reports loaded; the capped ones end silently.
    EXPECT_EQ(loaded, QStringList{small});
    EXPECT_FALSE(cache->picture(small).isNull());
    cache->picture(sized);
    cache->picture(chunked);
    // Asking again for the capped pictures sends no request, so the count stays at the first
    // three.
    EXPECT_EQ(server.requestCount(), 3);  // the capped ones failed for good

    // Cancelled while its body arrives: fetched again when wanted again.
    cache->picture(slow);
    // Waits until the slow body has started, making the cancel below hit a running fetch.
    ASSERT_TRUE(server.waitForRequests(4, 10000));
    // Keeping no URLs cancels the running fetch at once.
    cache->retain({});
    EXPECT_EQ(cache->running(), 0);
    cache->picture(slow);
    // A cancelled picture is not marked failed, so asking again starts a new fetch.
    EXPECT_EQ(cache->running(), 1);
    ASSERT_TRUE(server.waitForRequests(5, 10000));
    // Destroying the cache while that fetch runs, then draining events, must not touch the freed
    // cache.
    cache.reset();  // with that fetch still running
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace vexaro

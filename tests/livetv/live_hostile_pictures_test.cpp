// Live TV and a movie grid against a provider whose pictures are hostile: huge once decoded (an
// all-zero 8192×8192 PNG, a 4096×4096 GIF, each a few KB on the wire), or behind a chain of one to
// five redirects. The UI thread is never held long while a screenful of them loads, and the keys
// still move the pages; a redirected picture shows after one request per hop.

#include "hostile_pictures.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/widgets/picture_loader.h"
#include "support/peak_memory.h"
#include "support/provider_world.h"
#include "support/test_support.h"
#include "views/channels/channels_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/widgets/list/picture_cache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

// The longest time the UI thread went without turning its event loop, seen by a timer that asks
// to run every 5 ms.
class GapProbe {
public:
    GapProbe() {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.setTimerType(Qt::PreciseTimer);
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_timer.start(5);
    }
    // The test's own synchronous work (building a screen) is no gap of the event loop.
    void pause() { m_timer.stop(); }
    void resume() {
        m_clock.restart();
        m_timer.start(5);
    }
    qint64 longest() const {
        return std::max(m_longest, m_timer.isActive() ? m_clock.elapsed() : 0);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

class LiveHostilePicturesTest : public testing::ProviderWorldTest {
protected:
    void SetUp() override {
        Options options;
        options.lists = {ContentsType::channel, ContentsType::movie};
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
        QCursor::setPos(1919, 1079);
    }

    int requests(const QString& path) const {
        return int(provider->server().requests(path).size());
    }

    ChannelsScreen* openLive() {
        probe.pause();
        auto* hub = new ContentsScreen(ContentsType::channel, false, hubServices());
        stack->push(hub);
        probe.resume();
        if (!waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->isVisible(); }))
            return nullptr;
        return hub->channelsScreen();
    }

    ContentScreen* openMovies() {
        ContentsServices s = hubServices();
        s.catalog = repositories->catalogServices();
        s.catalog.openUrl = [](const QUrl&) {};
        probe.pause();
        auto* hub = new ContentsScreen(ContentsType::movie, false, s);
        stack->push(hub);
        probe.resume();
        ContentScreen* page = nullptr;
        if (!waitUntil(
                [&] {
                    page = hub->findChild<ContentScreen*>();
                    return page && page->isVisible() && page->shownItemCount() > 0;
                },
                30s))
            return nullptr;
        return page;
    }

    // A picture any list's cache holds.
    bool shown(const QString& url) const {
        for (PictureCache* cache : window->findChildren<PictureCache*>())
            if (!cache->failed(url) && !cache->picture(url).isNull())
                return true;
        return false;
    }

    static bool picturesSettled() {
        return PictureLoader::running() == 0 && PictureLoader::waiting() == 0;
    }

    // Posts `key` to the focused widget as the window system's keys arrive, through the event
    // queue, and returns how long it waited there before it was delivered.
    qint64 postKey(Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        struct Watch : QObject {
            QObject* target = nullptr;
            bool seen = false;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (watched == target && event->type() == QEvent::KeyPress)
                    seen = true;
                return false;
            }
        } watch;
        watch.target = target;
        qApp->installEventFilter(&watch);
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        // Turning the event loop as a waiting window does: the queue in its order.
        while (!watch.seen && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        qApp->removeEventFilter(&watch);
        return clock.elapsed();
    }

    GapProbe probe;
};

// Opening Live TV and walking its channels, then the movie grid and its tiles, while every
// picture is one that takes seconds and hundreds of MB to decode in full.
TEST_F(LiveHostilePicturesTest, HugePicturesNeverHoldTheWindow) {
    const qint64 bound = qEnvironmentVariableIntValue("PICTURES_GAP_BOUND_MS") > 0
                             ? qEnvironmentVariableIntValue("PICTURES_GAP_BOUND_MS")
                             : 100;
    const bool hostile = qEnvironmentVariable("PICTURES_SCENARIO") != QLatin1String("normal");
    if (hostile)
        provider->setScenario(services::Scenario::HostilePictures);
    probe.start();

    ChannelsScreen* live = openLive();
    ASSERT_TRUE(live);
    const ChannelModelPtr first = live->shownChannel(0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return requests(QUrl(first->icon).path()) > 0; }, 30s));
    // The channel list answers its keys while the screenful of logos loads.
    qint64 liveKeys = 0;
    for (int i = 0; i < 5; ++i)
        liveKeys = std::max(liveKeys, postKey(Qt::Key_Down));
    ASSERT_TRUE(waitUntil(picturesSettled, 180s)) << PictureLoader::running() << " running";
    const qint64 liveGap = probe.longest();

    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }, 20s));
    probe.start();
    ContentScreen* movies = openMovies();
    ASSERT_TRUE(movies);
    ASSERT_TRUE(waitUntil(
        [&] {
            return PictureLoader::running() > 0 ||
                   requests(QUrl(movies->shownItem(0)->icon).path()) > 0;
        },
        30s));
    qint64 gridKeys = 0;
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down})
        gridKeys = std::max(gridKeys, postKey(key));
    ASSERT_TRUE(waitUntil(picturesSettled, 180s)) << PictureLoader::running() << " running";
    const qint64 gridGap = probe.longest();

    int pictureRequests = 0;
    for (const loopback::HttpRequest& r : provider->server().requests())
        pictureRequests += r.path.startsWith(QStringLiteral("/images/")) ? 1 : 0;
    std::printf(
        "%s pictures: longest UI-thread gap %lld ms opening Live TV, %lld ms opening the movie "
        "grid "
        "(bound %lld ms); a key waited at most %lld ms on the channels, %lld ms on the grid; %d "
        "picture requests\n",
        hostile ? "hostile" : "normal", (long long)liveGap, (long long)gridGap, (long long)bound,
        (long long)liveKeys, (long long)gridKeys, pictureRequests);
    EXPECT_LE(liveGap, bound);
    EXPECT_LE(gridGap, bound);
    EXPECT_LE(liveKeys, bound);
    EXPECT_LE(gridKeys, bound);
    EXPECT_GE(pictureRequests, 10);
}

// Every logo and poster is a 64×64 picture whose metadata is huge once inflated (40 compressed
// text chunks of 7 MiB, a colour profile of 7.9 MB) or merely large (a JPEG of 60 comments of
// 64 KB). The first screenfuls of Live TV and of the movie grid load within the decoders' bound
// (each decode its pixels and a few MB), each picture shows or fails, and the lists keep their
// pixels alone.
TEST_F(LiveHostilePicturesTest, MetadataPicturesLoadWithinTheirMemoryBound) {
    provider->setScenario(services::Scenario::MetadataPictures);
    memory::PeakGrowth peak;
    if (!peak.start())
        GTEST_SKIP() << "no peak resident size to reset here";
    QStringList urls;
    auto settled = [&] {
        for (const QString& url : urls) {
            bool done = false;
            for (PictureCache* cache : window->findChildren<PictureCache*>())
                done = done || cache->failed(url) || !cache->picture(url).isNull();
            if (!done)
                return false;
        }
        return true;
    };

    ChannelsScreen* live = openLive();
    ASSERT_TRUE(live);
    for (int i = 0; i < std::min(live->shownChannelCount(), 9); ++i)
        urls.append(live->shownChannel(i)->icon);
    ASSERT_GE(urls.size(), 3);
    ASSERT_TRUE(waitUntil(settled, 120s));
    ASSERT_TRUE(waitUntil(picturesSettled, 60s));
    const qint64 liveGrowth = peak.bytes();
    qsizetype shownCount = 0;
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        for (PictureCache* cache : window->findChildren<PictureCache*>()) {
            const QPixmap picture = cache->failed(url) ? QPixmap() : cache->picture(url);
            if (picture.isNull())
                continue;
            ++shownCount;
            EXPECT_TRUE(picture.toImage().textKeys().isEmpty())
                << picture.toImage().textKeys().size() << " texts kept";
        }
    }
    // Whatever the app held before, the text bombs alone (every third picture) are valid pictures.
    EXPECT_GE(shownCount, urls.size() / 3);

    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }, 20s));
    ASSERT_TRUE(peak.start());
    ContentScreen* movies = openMovies();
    ASSERT_TRUE(movies);
    urls.clear();
    for (int i = 0; i < std::min(movies->shownItemCount(), 9); ++i)
        urls.append(movies->shownItem(i)->icon);
    ASSERT_TRUE(waitUntil(settled, 120s));
    ASSERT_TRUE(waitUntil(picturesSettled, 60s));
    const qint64 gridGrowth = peak.bytes();

    // Two decoders at a time, each within a 64×64 picture's pixels and its body (4 MiB at most)
    // a few times over; the rest is the screens' own. One text bomb read whole took 1.4 GB.
    const qint64 bound =
        qint64(PictureLoader::kDecoders) * 3 * PictureLimits().maxBytes + (160ll << 20);
    std::printf(
        "metadata pictures: peak growth %lld MiB opening Live TV, %lld MiB opening the movie grid "
        "(bound %lld MiB)\n",
        (long long)(liveGrowth >> 20), (long long)(gridGrowth >> 20), (long long)(bound >> 20));
    EXPECT_LE(liveGrowth, bound);
    EXPECT_LE(gridGrowth, bound);
}

// Each logo and poster of the first screenful sits behind 1 to 5 redirects: every one shows, and
// each hop of its chain is asked for as often as the picture's own address (once a fetch).
TEST_F(LiveHostilePicturesTest, RedirectedPicturesShowAfterOneRequestAHop) {
    provider->setScenario(services::Scenario::RedirectedPictures);
    struct Picture {
        QString url, kind, id;
    };
    QList<Picture> pictures;
    auto add = [&](const QString& url) {
        const QStringList s =
            QUrl(url).path().split(u'/', Qt::SkipEmptyParts);  // images, KIND, ID.png
        ASSERT_EQ(s.size(), 3) << url.toStdString();
        pictures.append({url, s[1], s[2].chopped(4)});
    };

    // The pictures from `from` on that no list shows, with their chains.
    auto missing = [&](qsizetype from) {
        std::string out;
        for (qsizetype i = from; i < pictures.size(); ++i)
            if (!shown(pictures[i].url))
                out += pictures[i].url.toStdString() + " (" +
                       std::to_string(services::pictureRedirects(pictures[i].id)) + " redirects) ";
        return out;
    };

    ChannelsScreen* live = openLive();
    ASSERT_TRUE(live);
    for (int i = 0; i < std::min(live->shownChannelCount(), 8); ++i)
        ASSERT_NO_FATAL_FAILURE(add(live->shownChannel(i)->icon));
    const qsizetype logos = pictures.size();
    ASSERT_GE(logos, 5);
    EXPECT_TRUE(waitUntil([&] { return missing(0).empty(); }, 60s)) << missing(0);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }, 20s));

    ContentScreen* movies = openMovies();
    ASSERT_TRUE(movies);
    for (int i = 0; i < std::min(movies->shownItemCount(), 8); ++i)
        ASSERT_NO_FATAL_FAILURE(add(movies->shownItem(i)->icon));
    EXPECT_TRUE(waitUntil([&] { return missing(logos).empty(); }, 60s)) << missing(logos);
    ASSERT_TRUE(waitUntil(picturesSettled, 60s));

    std::set<int> chains;
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.url.toStdString());
        const int hops = services::pictureRedirects(p.id);
        chains.insert(hops);
        const int asked = requests(QUrl(p.url).path());
        EXPECT_GE(asked, 1);
        for (int hop = 1; hop <= hops; ++hop)
            EXPECT_EQ(requests(services::redirectHopPath(p.kind, p.id, hop)), asked)
                << "hop " << hop << " of " << hops;
        EXPECT_EQ(requests(services::redirectHopPath(p.kind, p.id, hops + 1)), 0);
    }
    EXPECT_EQ(chains, (std::set<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace vexaro

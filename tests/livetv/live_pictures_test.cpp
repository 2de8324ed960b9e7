// Live TV against a provider whose every picture is a body that never ends: opening the page
// keeps the process's memory near where it was, every picture request ends at its cap, the logos
// stay placeholders and the page answers its keys.

#include "shared/widgets/picture_loader.h"
#include "support/provider_world.h"
#include "support/test_support.h"
#include "views/channels/channels_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/widgets/player/channel_logo.h"

#include <QFile>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

// The process's resident memory, in bytes.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

class LivePicturesTest : public testing::ProviderWorldTest {
protected:
    int pictureRequests(const QString& path = QStringLiteral("/images/")) const {
        int count = 0;
        for (const loopback::HttpRequest& r : provider->server().requests())
            count += r.path.startsWith(path) ? 1 : 0;
        return count;
    }
};

TEST_F(LivePicturesTest, EndlessLogosLeaveMemoryFlatAndThePageWorking) {
    ASSERT_NO_FATAL_FAILURE(startWorld(Options{}));
    provider->setScenario(services::Scenario::EndlessPictures);
    spin(200);
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
    sampler.start(20);

    auto* hub = new ContentsScreen(ContentsType::channel, false, hubServices());
    stack->push(hub);
    ASSERT_TRUE(
        waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->isVisible(); }));
    ChannelsScreen* page = hub->channelsScreen();
    const ChannelModelPtr first = page->shownChannel(0);
    ASSERT_TRUE(first);
    const QString logo = QUrl(first->icon).path();
    ASSERT_TRUE(logo.startsWith(QStringLiteral("/images/")));
    // The rows' logos and the live bar's own: all asked for, all ended.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<ChannelLogo*>() != nullptr; }, 30s));
    ASSERT_TRUE(waitUntil(
        [&] {
            return pictureRequests(logo) >= 2 && PictureLoader::running() == 0 &&
                   PictureLoader::waiting() == 0;
        },
        60s))
        << pictureRequests() << " picture requests, " << PictureLoader::running() << " running";
    spin(1000);
    sampler.stop();
    peak = std::max(peak, residentBytes());
    const qint64 grown = (peak - before) >> 20;
    std::printf(
        "resident memory: %lld MiB before, %lld MiB at most while Live TV opened (+%lld MiB), %d "
        "picture requests\n",
        (long long)(before >> 20), (long long)(peak >> 20), (long long)grown, pictureRequests());
    // Opening Live TV takes about 80 MiB of its own in the sanitizer build (player, views), and the
    // live player's read-ahead cache fills from the local server within the same seconds (up to
    // 64 MiB); the endless pictures add a few tens at most (each ends at its cap), where they took
    // gigabytes. The sanitizer's quarantine grows with the machine's load (242 MiB seen on a busy
    // machine), so the bound leaves room for that and still catches gigabytes.
    EXPECT_LT(grown, 400);
    for (ChannelLogo* bar : window->findChildren<ChannelLogo*>())
        EXPECT_FALSE(bar->showsPicture());
    for (const loopback::HttpRequest& r : provider->server().requests()) {
        if (r.path.startsWith(QStringLiteral("/images/"))) {
            EXPECT_EQ(r.header("User-Agent"), QByteArray("Vexaro"));
        }
    }

    // The page still answers its keys: Right opens the full window, Escape leaves it.
    press(Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return page->fullWindow(); }, 10s));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !page->fullWindow(); }, 10s));
}

}  // namespace
}  // namespace vexaro

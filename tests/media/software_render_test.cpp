/*
 * Tests a SoftwareRenderer attached to a Player, using files under MEDIA_TEST_DIR. The suite
 * starts the media engine once. Each test gets a fresh player with null audio and a renderer on
 * it, and teardown destroys the renderer before the player. Tests wait for attachment, frames and
 * state, then check frame size and colours, rotation, release after dispose, and that the engine's
 * default choices print no probe failures to stderr.
 */
#include "media/media_devices.h"
#include "media/mpv_library.h"
#include "media/player.h"
#include "support/test_support.h"
#include "views/widgets/video/software_renderer.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;
using namespace vexaro::media;
using vexaro::SoftwareRenderer;
using vexaro::testing::waitUntil;

namespace {

// With MEDIA_TEST_DIR unset, this yields "/" followed by the name.
QString mediaFile(const char* name) { return qEnvironmentVariable("MEDIA_TEST_DIR") + "/" + name; }

class SoftwareRenderTest : public ::testing::Test {
protected:
    // The engine is started once for every test in the suite, before any fixture constructs a
    // Player.
    static void SetUpTestSuite() { ASSERT_TRUE(startMediaEngine()); }
    void SetUp() override {
        PlayerConfiguration c;
        // Null audio output keeps these tests independent of the machine's sound devices.
        c.audioOutput = "null";
        player = std::make_unique<Player>(c);
        renderer = std::make_unique<SoftwareRenderer>(player.get());
    }
    void TearDown() override {
        // The renderer was built on the raw player pointer, so it goes first.
        renderer.reset();
        player.reset();
    }
    std::unique_ptr<Player> player;
    std::unique_ptr<SoftwareRenderer> renderer;
};

// halves.mp4 is expected at 320×240. Sampling column 160 at rows 40 and 200 picks one point in
// each half, expecting red above and blue below. Requiring more than two frames avoids sampling
// before a decoded picture arrives.
TEST_F(SoftwareRenderTest, FrameHasThePicturesSizeAndOrientation) {
    // Operations wait for the attachment, so the open below starts with the picture on.
    player->open(MediaItem(mediaFile("halves.mp4")));
    ASSERT_TRUE(waitUntil([&] { return renderer->attached().isFinished(); }));
    ASSERT_TRUE(renderer->attached().result().ok())
        << qPrintable(renderer->attached().result().message());
    // The engine must report the video output named "libmpv".
    EXPECT_EQ(player->propertyText("vo").result(), "libmpv");
    ASSERT_TRUE(
        waitUntil([&] { return player->state().width == 320 && renderer->framesSeen() > 2; }));
    EXPECT_EQ(player->state().height, 240);

    const QImage frame = renderer->render();
    ASSERT_EQ(frame.size(), QSize(320, 240));
    const QColor top = frame.pixelColor(160, 40), bottom = frame.pixelColor(160, 200);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
}

// A rotation that is not a multiple of 180 swaps the reported size to 240×320.
TEST_F(SoftwareRenderTest, RotatedPictureSwapsWidthAndHeight) {
    player->open(MediaItem(mediaFile("rotated.mp4")));
    ASSERT_TRUE(waitUntil([&] { return player->state().width.has_value(); }));
    EXPECT_NE(player->state().videoParams.rotate.value_or(0) % 180, 0);
    EXPECT_EQ(player->state().width, 240);
    EXPECT_EQ(player->state().height, 320);
}

// Every 8th pixel in each direction gives 40×30 = 1200 samples; more than 200 must be brighter
// than grey 40.
TEST_F(SoftwareRenderTest, TestPatternIsNotBlack) {
    player->open(MediaItem(mediaFile("live.ts")));
    ASSERT_TRUE(
        waitUntil([&] { return player->state().width.has_value() && renderer->framesSeen() > 2; }));
    const QImage frame = renderer->render();
    ASSERT_EQ(frame.size(), QSize(320, 240));
    int lit = 0;
    for (int y = 0; y < frame.height(); y += 8)
        for (int x = 0; x < frame.width(); x += 8)
            lit += qGray(frame.pixel(x, y)) > 40;
    EXPECT_GT(lit, 200);
}

// Once dispose completes, even a 32×32 render must come back null.
TEST_F(SoftwareRenderTest, DisposeReleasesTheSurface) {
    player->open(MediaItem(mediaFile("live.ts")));
    ASSERT_TRUE(
        waitUntil([&] { return renderer->framesSeen() > 0 && player->state().width.has_value(); }));
    ASSERT_FALSE(renderer->render().isNull());
    player->dispose();
    ASSERT_TRUE(waitUntil([&] { return player->isDisposed(); }));
    EXPECT_TRUE(waitUntil([&] { return renderer->render(QSize(32, 32)).isNull(); }));
}

// The player's own choice of decoder and audio output (none configured) on this machine's
// devices: nothing the machine lacks is probed, so the audio and decoding libraries print none
// of their failures, and the stream plays.
TEST_F(SoftwareRenderTest, WithTheEnginesOwnChoicesNothingMissingIsProbed) {
    // The fixture's player (its output configured) is made on the engine's worker: done before
    // the console is watched.
    const QFuture<QString> made = player->propertyText("ao");
    // Waiting on this read ensures the fixture's player exists before stderr is redirected, so its
    // messages are not captured.
    ASSERT_TRUE(waitUntil([&] { return made.isFinished(); }));
    renderer.reset();
    player.reset();
    QTemporaryFile console;
    ASSERT_TRUE(console.open());
    // Stderr (fd 2) is duplicated and then pointed at the temporary file. It is restored only
    // after the new player and renderer are destroyed, so shutdown messages are captured too.
    const int saved = ::dup(2);
    ::dup2(console.handle(), 2);
    // No configuration is given, so the engine picks the decoder and audio output itself.
    player = std::make_unique<Player>();
    renderer = std::make_unique<SoftwareRenderer>(player.get());
    player->open(MediaItem(mediaFile("live.ts")));
    const bool played =
        waitUntil([&] { return player->state().playing && renderer->framesSeen() > 2; });
    const QFuture<QString> hwdecRead = player->propertyText("hwdec"),
                           aoRead = player->propertyText("current-ao");
    // This wait is not asserted; an unfinished read leaves an empty string, which then fails the
    // comparisons below.
    waitUntil([&] { return hwdecRead.isFinished() && aoRead.isFinished(); });
    const QString hwdec = hwdecRead.isFinished() ? hwdecRead.result() : QString();
    const QString ao = aoRead.isFinished() ? aoRead.result() : QString();
    renderer.reset();
    player.reset();
    ::dup2(saved, 2);
    ::close(saved);
    // The assert comes after stderr is restored, so a failure never leaves fd 2 redirected.
    ASSERT_TRUE(played);
    const QStringList devices = presentMediaDevices();
    EXPECT_EQ(hwdec, hardwareDecoderFor(Player::hardwareDecoding(), devices));
    // The console is scanned for library messages only when the engine's own choice for these
    // devices is "null" audio.
    if (audioOutputFor({}, devices) == "null") {
        EXPECT_EQ(ao, "null");
        QFile text(console.fileName());
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        const QString printed = QString::fromUtf8(text.readAll());
        for (const char* library : {"ALSA lib", "pw.", "libva", "vdpau"})
            EXPECT_FALSE(printed.contains(library, Qt::CaseInsensitive))
                << library << ": " << printed.toStdString();
    }
}

}  // namespace

// Picture-in-picture and the aspect choice on a real window under a window manager, and
// screenshots of the bars.

#include "bar_fixture.h"
#include "l10n/localization_service.h"
#include "shared/widgets/window_shell.h"
#include "support/test_support.h"
#include "views/widgets/player/channel_player_control_bar.h"
#include "views/widgets/player/player_control_bar.h"
#include "views/widgets/player/track_picker.h"
#include "views/widgets/player_status/set_subtitle_widget.h"
#include "shared/kit/overlay_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace vexaro;
using vexaro::testing::BarWorld;
using vexaro::testing::FakePlayer;
using vexaro::testing::waitUntil;

namespace {

class PlayerWindowTest : public ::testing::Test {
protected:
    LocalizationService l10n;
    BarWorld world;
    FakePlayer player;
    std::unique_ptr<WindowShell> shell;
    PlayerControlBar* bar = nullptr;

    void SetUp() override {
        shell = std::make_unique<WindowShell>();
        QPalette palette = shell->palette();
        palette.setColor(QPalette::Window, QColor(0x16, 0x13, 0x20));
        shell->setPalette(palette);
        shell->setAutoFillBackground(true);
        shell->resize(1280, 720);
        shell->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
        ControlBarServices services = world.services();
        services.window = nullptr;  // the real window shell
        auto movie = std::make_shared<ContentModel>();
        movie->id = "m1";
        movie->title = "Big Buck Bunny";
        bar = new PlayerControlBar(&player, ContentsType::movie, movie, nullptr,
                                   vexaro::testing::recordingCallbacks(world, &player), services,
                                   shell.get());
        bar->setGeometry(shell->rect());
        bar->show();
    }

    // What the display shows of the window (not a re-render of the widgets).
    QImage shot() const {
        shell->repaint();
        return shell->screen()
            ->grabWindow(shell->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    QRect available() const { return shell->screen()->availableGeometry(); }
    bool sizeIs(QSize size) const { return shell->size() == size; }
};

TEST_F(PlayerWindowTest, PictureInPictureCornerSizeAndOnTop) {
    struct Row {
        int stored;
        const char* name;
    };
    const Row rows[] = {{0, "bottom right"}, {1, "top right"}, {2, "top left"}, {3, "bottom left"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bar->chooseCorner(r.stored);
        bar->setPictureMode(true);
        ASSERT_TRUE(waitUntil(
            [&] {
                return sizeIs({300, 300});
            },
            5s))
            << shell->width() << "x" << shell->height();
        const QRect a = available();
        ASSERT_TRUE(waitUntil(
            [&] {
                const QRect f = shell->frameGeometry();
                switch (r.stored) {
                case 1: return f.topRight() == a.topRight();
                case 2: return f.topLeft() == a.topLeft();
                case 3: return f.bottomLeft() == a.bottomLeft();
                default: return f.bottomRight() == a.bottomRight();
                }
            },
            5s))
            << "frame " << shell->frameGeometry().x() << "," << shell->frameGeometry().y();
        EXPECT_TRUE(shell->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(shell->minimumSize(), QSize(200, 150));
        EXPECT_EQ(shell->maximumSize(), QSize(1200, 800));
        EXPECT_TRUE(bar->isPip());
        EXPECT_FALSE(bar->controlsWidget()->isVisible());
        bar->onHover();
        EXPECT_TRUE(bar->pipOutButton()->isVisible());

        bar->pipOutButton()->click();
        EXPECT_FALSE(bar->isPip());
        ASSERT_TRUE(
            waitUntil([&] { return shell->width() >= 1280 && shell->height() >= 720; }, 5s));
        EXPECT_FALSE(shell->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(shell->maximumSize(), WindowShell::primaryDisplaySize());
        EXPECT_EQ(world.events.mid(world.events.size() - 2), (QStringList{"pip on", "pip off"}));
        shell->showNormal();
        waitUntil([&] { return !shell->QWidget::isMaximized(); }, 2s);
    }
}

// Back from picture-in-picture the window used to stay laid out at 1280 x 720 inside a
// maximised frame. The round trip gives back the size, the state and the layout from before,
// for a maximised window and for a normal one at its own place.
TEST_F(PlayerWindowTest, PictureInPictureRoundTripRestoresSizeStateAndLayout) {
    auto* column = new QVBoxLayout(shell.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
    const auto laidOut = [&] { return bar->geometry() == shell->rect(); };

    shell->showMaximized();
    ASSERT_TRUE(waitUntil(
        [&] { return shell->QWidget::isMaximized() && shell->width() > 1280 && laidOut(); }, 5s));
    const QSize maximised = shell->size();
    bar->setPictureMode(true);
    ASSERT_TRUE(waitUntil([&] { return sizeIs({300, 300}); }, 5s));
    bar->setPictureMode(false);
    EXPECT_TRUE(waitUntil(
        [&] { return shell->QWidget::isMaximized() && shell->size() == maximised && laidOut(); },
        5s))
        << shell->width() << "x" << shell->height() << ", root " << bar->width() << "x"
        << bar->height();
    EXPECT_FALSE(shell->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    shell->showNormal();
    ASSERT_TRUE(waitUntil([&] { return !shell->QWidget::isMaximized(); }, 5s));
    const QRect normal(available().topLeft() + QPoint(40, 30), QSize(1300, 760));
    shell->setGeometry(normal);
    ASSERT_TRUE(waitUntil([&] { return shell->geometry() == normal && laidOut(); }, 5s));
    bar->setPictureMode(true);
    ASSERT_TRUE(waitUntil([&] { return sizeIs({300, 300}); }, 5s));
    bar->setPictureMode(false);
    EXPECT_TRUE(waitUntil([&] { return shell->geometry() == normal && laidOut(); }, 5s))
        << shell->x() << "," << shell->y() << " " << shell->width() << "x" << shell->height();
    EXPECT_FALSE(shell->QWidget::isMaximized());
}

// A white picture drawn with OpenGL, as the video view draws its frames.
class WhitePicture : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;

protected:
    void paintGL() override {
        QOpenGLFunctions* f = context()->functions();
        f->glClearColor(1, 1, 1, 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
};

// What the track picker offers in these tests: the two fixed choices and two named tracks.
QList<media::Track> fourTracks() {
    auto t = [](QString id, QString title = {}) {
        media::Track x;
        x.id = id;
        x.title = title;
        return x;
    };
    return {t("auto"), t("no"), t("1", "English"), t("2", "Francais")};
}

// The list area of the track picker used to show the video under it as it is: the dialog's
// panel and barrier cover it like the rest of the dialog.
TEST_F(PlayerWindowTest, TrackPickerCoversTheVideoUnderItsList) {
    auto* picture = new WhitePicture(shell.get());
    picture->setGeometry(shell->rect());
    picture->show();
    picture->lower();
    const QList<media::Track> offered = fourTracks();
    showTrackPicker(shell.get(), TrackKind::audio, offered, offered[2], [](const media::Track&) {});
    auto* host = shell->findChild<kit::OverlayHost*>();
    ASSERT_TRUE(host && host->top());
    auto* picker = host->top()->findChild<SetSubtitleWidget*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil([&] { return picker->isVisible() && picture->isValid(); }, 5s));
    QWidget* list = picker->list()->viewport();
    // Below the four rows, inside the list.
    const QPoint spot = list->mapTo(shell.get(), QPoint(list->width() / 2, list->height() - 6));
    ASSERT_TRUE(waitUntil(
        [&] { return shot().pixelColor(shell->rect().topLeft() + QPoint(2, 2)).lightness() < 80; },
        5s));
    const QColor under = shot().pixelColor(spot);
    EXPECT_LT(under.lightness(), 80) << under.name().toStdString();
}

// The rows of the track picker used to lie on the window palette's light grey, where the white
// labels of the unticked rows could hardly be read: they lie on the dialog's dark colour.
TEST_F(PlayerWindowTest, TrackPickerRowsLieOnTheDialogColour) {
    shell->setPalette(QApplication::palette());  // the application's own, light window colour
    const QList<media::Track> offered = fourTracks();
    showTrackPicker(shell.get(), TrackKind::subtitle, offered, offered[2],
                    [](const media::Track&) {});
    auto* host = shell->findChild<kit::OverlayHost*>();
    ASSERT_TRUE(host && host->top());
    auto* picker = host->top()->findChild<SetSubtitleWidget*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return picker->isVisible() && picker->row(3) && picker->row(3)->isVisible(); }, 5s));
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(i);
        QWidget* row = picker->row(i);
        // Inside the row's frame, left of its label.
        const QPoint spot = row->mapTo(shell.get(), QPoint(14, row->height() / 2));
        ASSERT_TRUE(waitUntil([&] { return shot().pixelColor(spot).lightness() < 80; }, 5s))
            << shot().pixelColor(spot).name().toStdString();
    }
}

// Choosing 4 : 3 used to leave a maximised window as it was, and after picture-in-picture the
// 1280 x 720 minimum widened 1080 to 1280: the window never got the size the row names.
TEST_F(PlayerWindowTest, AspectGivesTheNamedSize) {
    shell->setMinimumSize(1280, 720);
    shell->showMaximized();
    ASSERT_TRUE(waitUntil([&] { return shell->QWidget::isMaximized(); }, 5s));
    bar->openDrawer();
    bar->chooseAspect(1);
    ASSERT_TRUE(waitUntil(
        [&] {
            return sizeIs({1080, 800});
        },
        5s))
        << shell->width() << "x" << shell->height();
    EXPECT_FALSE(shell->QWidget::isMaximized());
    EXPECT_NEAR(shell->frameGeometry().center().x(), available().center().x(), 2);
    EXPECT_FALSE(bar->drawerOpen());
    bar->chooseAspect(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            return sizeIs({1280, 720});
        },
        5s))
        << shell->width() << "x" << shell->height();

    // Leaving with 4 : 3 chosen gives back 1280 x 720 before the host's onBack.
    bar->chooseAspect(1);
    ASSERT_TRUE(waitUntil([&] { return sizeIs({1080, 800}); }, 5s));
    bar->goBackAction();
    ASSERT_TRUE(waitUntil([&] { return sizeIs({1280, 720}); }, 5s));
    EXPECT_EQ(world.events.last(), "back");
}

QString screenshotDir() {
    const QString dir = qEnvironmentVariable("PLAYER_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    return dir;
}

// Some of the picture is drawn, and not all of it in one colour.
bool drawsSomething(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

TEST_F(PlayerWindowTest, Screenshots) {
    player.s.position = 754s;
    player.s.duration = 5400s;
    player.s.volume = 120;
    bar->onHover();
    bar->tick();
    vexaro::testing::waitUntil([&] { return drawsSomething(shot()); });
    QImage movie = shot();
    EXPECT_TRUE(drawsSomething(movie));
    EXPECT_TRUE(movie.save(screenshotDir() + "/movie_bar.png"));

    bar->openDrawer();
    vexaro::testing::waitUntil([&] { return shot() != movie; });
    QImage drawer = shot();
    EXPECT_TRUE(drawer.save(screenshotDir() + "/movie_bar_drawer.png"));
    EXPECT_NE(drawer, movie);
    bar->closeDrawer();
    delete bar;

    const qint64 now = world.nowSeconds;
    auto programme = [](qint64 start, qint64 stop, const char* title) {
        auto p = std::make_shared<ProgramModel>();
        p->start = QString::number(start);
        p->stop = QString::number(stop);
        p->title = QString::fromLatin1(QByteArray(title).toBase64());
        return p;
    };
    auto channel = std::make_shared<ChannelModel>();
    channel->id = "5";
    channel->title = "Vexaro News";
    channel->programs = {programme(now - 1200, now + 600, "Morning News"),
                         programme(now + 600, now + 2400, "Weather")};
    world.favorites.insert("5");
    auto* live = new ChannelPlayerControlBar(&player, ContentsType::channel, channel,
                                             vexaro::testing::recordingCallbacks(world, &player),
                                             {}, world.services(), shell.get());
    live->setGeometry(shell->rect());
    live->show();
    live->onHover();
    vexaro::testing::waitUntil([&] { return drawsSomething(shot()); });
    QImage liveShot = shot();
    EXPECT_TRUE(drawsSomething(liveShot));
    EXPECT_TRUE(liveShot.save(screenshotDir() + "/live_bar.png"));
}

}  // namespace

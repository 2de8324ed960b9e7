// The window shell under a real X server with openbox: dragging the title bar moves the window
// through the window manager, double clicks and the maximise button maximise and restore, and
// vexaro-gallery saves its screenshots.

#include "support/test_support.h"

#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/window_shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs an X display";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
        AppFonts::registerFonts();
        Assets::ensureLoaded();
        shell = std::make_unique<WindowShell>();
        frame = new BackgroundWidget(new QWidget, false, true);
        auto* layout = new QVBoxLayout(shell.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        shell->resize(1000, 600);
        shell->move(100, 100);
        shell->show();
        ASSERT_TRUE(
            waitUntil([&] { return shell->isVisible() && shell->windowHandle()->isExposed(); }));
        spin(300);
        shell->activateWindow();
        waitUntil([&] { return shell->isActiveWindow(); }, std::chrono::seconds(3));
    }

    // A point of the drag area in global coordinates.
    QPoint dragPoint() const {
        WindowDragArea* area = frame->titleBar()->dragArea();
        return area->mapToGlobal(QPoint(area->width() / 2, area->height() / 2));
    }

    std::unique_ptr<WindowShell> shell;
    BackgroundWidget* frame = nullptr;
};

TEST_F(WindowTest, DraggingTheTitleBarMovesTheWindow) {
    const QPoint before = shell->pos();
    const QPoint from = dragPoint();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())}));
    spin(150);
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    spin(150);
    for (int step = 1; step <= 10; ++step) {
        xdotool({"mousemove", QString::number(from.x() + step * 12),
                 QString::number(from.y() + step * 8)});
        spin(30);
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(waitUntil([&] { return shell->pos() != before; }, std::chrono::seconds(3)));
    const QPoint moved = shell->pos() - before;
    EXPECT_NEAR(moved.x(), 120, 12);
    EXPECT_NEAR(moved.y(), 80, 12);
}

TEST_F(WindowTest, DoubleClickAndTheButtonMaximiseAndRestore) {
    const QRect before = shell->geometry();
    const int areaWidth = frame->titleBar()->dragArea()->width();
    const QPoint at = dragPoint();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
    spin(150);
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(waitUntil([&] { return shell->isMaximized(); }, std::chrono::seconds(3)));
    waitUntil([&] {
        return frame->titleBar()->windowButtons()->maximizeButton()->glyph() ==
               CaptionButton::Glyph::restore;
    });
    EXPECT_EQ(frame->titleBar()->windowButtons()->maximizeButton()->glyph(),
              CaptionButton::Glyph::restore);

    // The second double click returns the window to its size before the first. The state comes
    // before the window manager's new geometry, and the title bar's layout follows that: aim
    // only once both are in.
    ASSERT_TRUE(waitUntil([&] {
        return shell->size() != before.size() &&
               frame->titleBar()->dragArea()->width() != areaWidth;
    }));
    spin(150);
    const QPoint again = dragPoint();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(again.x()), QString::number(again.y())}));
    spin(150);
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(waitUntil([&] { return !shell->isMaximized(); }, std::chrono::seconds(3)));
    EXPECT_TRUE(waitUntil([&] { return shell->geometry().size() == before.size(); },
                          std::chrono::seconds(3)));
    EXPECT_EQ(frame->titleBar()->windowButtons()->maximizeButton()->glyph(),
              CaptionButton::Glyph::maximize);

    // The maximise button on a maximised window restores it.
    shell->showMaximized();
    ASSERT_TRUE(waitUntil([&] { return shell->isMaximized(); }, std::chrono::seconds(3)));
    spin(300);
    frame->titleBar()->windowButtons()->maximizeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !shell->isMaximized(); }, std::chrono::seconds(3)));
    EXPECT_TRUE(waitUntil([&] { return shell->geometry().size() == before.size(); },
                          std::chrono::seconds(3)));
}

// Always-on-top is told to the window system on the same native window: making a new one (as
// changing the widget's flag does) left a window that was not the active one, and no key of the
// display reached the application after picture-in-picture.
TEST_F(WindowTest, PictureInPictureIsSmallAndOnTopThenBack) {
    auto* field = new QLineEdit(frame);
    field->show();
    field->setFocus();
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == field; }, std::chrono::seconds(3)));
    const WId native = shell->winId();
    const bool xprop = !QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty();
    // What the window manager was told, as X keeps the window's state.
    const auto above = [&] {
        QProcess p;
        p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(shell->winId()),
                                          QStringLiteral("_NET_WM_STATE")});
        p.waitForFinished(5000);
        return p.readAllStandardOutput().contains("_NET_WM_STATE_ABOVE");
    };
    WindowShell::enterPictureInPicture(shell.get(), QSize(400, 225), 3);
    ASSERT_TRUE(
        waitUntil([&] { return shell->size() == QSize(400, 225); }, std::chrono::seconds(3)));
    EXPECT_TRUE(shell->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    if (xprop) {
        EXPECT_TRUE(waitUntil(above, std::chrono::seconds(3)));
    }
    const QRect screen = shell->screen()->availableGeometry();
    EXPECT_TRUE(waitUntil(
        [&] { return std::abs(shell->frameGeometry().right() - (screen.right() - 20)) <= 2; },
        std::chrono::seconds(3)));
    WindowShell::leavePictureInPicture(shell.get(), QSize(1000, 600));
    ASSERT_TRUE(
        waitUntil([&] { return shell->size() == QSize(1000, 600); }, std::chrono::seconds(3)));
    EXPECT_FALSE(shell->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    if (xprop) {
        EXPECT_TRUE(waitUntil([&] { return !above(); }, std::chrono::seconds(3)));
    }
    EXPECT_EQ(WindowShell::primaryDisplaySize(), QGuiApplication::primaryScreen()->size());
    // The same native window, still the active one, the same widget with the keyboard: a key of
    // the display reaches it.
    EXPECT_EQ(shell->winId(), native);
    EXPECT_TRUE(waitUntil([&] { return shell->isActiveWindow(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == field; }, std::chrono::seconds(5)));
    spin(300);
    xdotool({"type", "ok"});
    EXPECT_TRUE(waitUntil([&] { return field->text() == "ok"; }, std::chrono::seconds(5)))
        << field->text().toStdString();
}

// An environment without any display: what a shell on a server or in CI has.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

TEST(GalleryTest, SavesAScreenshotOfEveryPage) {
    QTemporaryDir dir;
    QProcess gallery;
    // The screenshots are drawn offscreen by themselves: no display is needed.
    gallery.setProcessEnvironment(withoutDisplay());
    gallery.start(qEnvironmentVariable("VEXARO_GALLERY_PATH"),
                  {QStringLiteral("--screenshots"), dir.path()});
    ASSERT_TRUE(gallery.waitForFinished(60000));
    EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
    const QStringList pages = {"frame-home",    "buttons",         "inputs",        "small-views",
                               "list-elements", "assets",          "dialog-yes-no", "dialog-alert",
                               "dialog-pin",    "dialog-progress", "toast"};
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QImage shot(dir.filePath(page + QStringLiteral(".png")));
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.size(), QSize(1280, 720));
        // The title bar's product name sits on the frame: the top rows are not one flat colour.
        const QColor corner = shot.pixelColor(shot.width() - 200, shot.height() - 5);
        bool varied = false;
        for (int x = 0; x < shot.width() && !varied; x += 7)
            for (int y = 0; y < 50 && !varied; y += 3)
                varied = shot.pixelColor(x, y) != corner;
        EXPECT_TRUE(varied);
        // Each dialog page shows its dialog in the middle of the frame, the PIN prompt too.
        if (page.startsWith(QLatin1String("dialog-"))) {
            const QColor middle = shot.pixelColor(shot.width() / 2, 60);
            bool drawn = false;
            for (int x = shot.width() / 2 - 175; x < shot.width() / 2 + 175 && !drawn; x += 5)
                for (int y = 160; y < shot.height() - 160 && !drawn; y += 5)
                    drawn = shot.pixelColor(x, y) != middle;
            EXPECT_TRUE(drawn);
        }
    }
    if (qEnvironmentVariableIsSet("VEXARO_GALLERY_OUT")) {
        // Keep the pictures for the record.
        const QDir out(qEnvironmentVariable("VEXARO_GALLERY_OUT"));
        QDir().mkpath(out.path());
        for (const QString& page : pages) {
            QFile::remove(out.filePath(page + ".png"));
            QFile::copy(dir.filePath(page + ".png"), out.filePath(page + ".png"));
        }
    }
}

// A run that cannot deliver its pictures fails; without a display and without --screenshots the
// tools say in one line what they need instead of aborting.
TEST(GalleryTest, FailuresAndAMissingDisplayAreSaidInOneLine) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess gallery;
    gallery.setProcessEnvironment(withoutDisplay());
    gallery.start(qEnvironmentVariable("VEXARO_GALLERY_PATH"),
                  {QStringLiteral("--screenshots"), dir.filePath("file/shots")});
    ASSERT_TRUE(gallery.waitForFinished(60000));
    EXPECT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(gallery.exitCode(), 0);

    for (const char* tool : {"VEXARO_GALLERY_PATH", "VEXARO_KIT_DEMO_PATH"}) {
        SCOPED_TRACE(tool);
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        process.start(qEnvironmentVariable(tool), {});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("needs an X display")) << err.toStdString();
    }

    // A language code that is none of ours is refused before anything is drawn or written.
    for (const QStringList& args :
         {QStringList{"--language", "xx", "--screenshots", dir.filePath("typo")},
          QStringList{"--screenshots", dir.filePath("typo"), "--language"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        process.start(qEnvironmentVariable("VEXARO_GALLERY_PATH"), args);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 2);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.contains("--language needs one of the codes: ar")) << err.toStdString();
        EXPECT_EQ(err.contains("no language has the code xx"), args.contains("xx"))
            << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("typo")));
    }
    // Help is answered wherever it stands on the command line.
    {
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        process.start(qEnvironmentVariable("VEXARO_GALLERY_PATH"), {"--language", "de", "--help"});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(process.readAllStandardOutput().startsWith("Usage: vexaro-gallery"));
    }

    // An option the tool does not know is named, before anything is drawn or written.
    struct Refused {
        const char* tool;
        QStringList args;
        const char* says;
    };
    for (const Refused& r :
         {Refused{"VEXARO_GALLERY_PATH",
                  {"--bogus", "--screenshots", dir.filePath("typo")},
                  "vexaro-gallery: unknown option --bogus"},
          Refused{"VEXARO_GALLERY_PATH",
                  {"-platform", "offscreen", "--screenshots", dir.filePath("typo")},
                  "vexaro-gallery: unknown option -platform"},
          Refused{
              "VEXARO_KIT_DEMO_PATH", {"--bogus"}, "vexaro-kit-demo: unknown option --bogus"}}) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        process.start(qEnvironmentVariable(r.tool), r.args);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 2);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.startsWith(QLatin1String(r.says)) && err.count('\n') == 1)
            << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("typo")));
    }
}

// The dialogs in languages whose capitals differ from plain upper-casing (Turkish dotted İ,
// Greek without accents) and in Chinese; kept as <out>/<code>/*.png for review.
TEST(GalleryTest, DialogsInTurkishGreekAndChinese) {
    for (const char* code : {"tr", "el", "zh"}) {
        SCOPED_TRACE(code);
        QTemporaryDir dir;
        QProcess gallery;
        gallery.start(qEnvironmentVariable("VEXARO_GALLERY_PATH"),
                      {QStringLiteral("--language"), QString::fromLatin1(code),
                       QStringLiteral("--screenshots"), dir.path()});
        ASSERT_TRUE(gallery.waitForFinished(60000));
        EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
        for (const QString page : {"dialog-yes-no", "dialog-pin"}) {
            EXPECT_FALSE(QImage(dir.filePath(page + ".png")).isNull()) << page.toStdString();
            if (qEnvironmentVariableIsSet("VEXARO_GALLERY_OUT")) {
                const QDir out(qEnvironmentVariable("VEXARO_GALLERY_OUT") + "/" + code);
                QDir().mkpath(out.path());
                QFile::remove(out.filePath(page + ".png"));
                QFile::copy(dir.filePath(page + ".png"), out.filePath(page + ".png"));
            }
        }
    }
}

}  // namespace
}  // namespace vexaro

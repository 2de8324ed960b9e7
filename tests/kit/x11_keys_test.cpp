#include "kit_fixture.h"
#include "support/test_support.h"

#include "shared/kit/key_router.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <vector>

namespace vexaro::kit {
namespace {

using vexaro::testing::spin;
using vexaro::testing::waitUntil;

// Counts the key-downs Qt itself delivers, repeats included, beside the router's listeners.
class RawKeys : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && qobject_cast<QWidget*>(o))
            ++presses;
        return false;
    }
};

bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

class X11KeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X display";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty());
        qApp->installEventFilter(&raw);
        button = new QPushButton("target", &window);
        new KeyListener(&window, [this](const KeyPress& p) { heard.push_back(p.usage); });
        testing::showActive(window);
        button->setFocus();
    }
    void TearDown() override { qApp->removeEventFilter(&raw); }

    RawKeys raw;
    KeyRouter router;  // installed after `raw`, so it filters first and consumes the events
    QWidget window;
    QPushButton* button = nullptr;
    std::vector<quint32> heard;
};

TEST_F(X11KeysTest, RealKeysArriveAsTheirUsagesAndKeypadEnterIsIgnored) {
    ASSERT_TRUE(xdotool({"key", "--delay", "20", "Escape", "Return", "Tab", "space", "Right",
                         "Left", "Down", "Up", "KP_Enter", "a"}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 9; }, std::chrono::seconds(5)));
    spin(100);
    EXPECT_EQ(heard,
              (std::vector<quint32>{hid::kEscape, hid::kEnter, hid::kTab, hid::kSpace, hid::kRight,
                                    hid::kLeft, hid::kDown, hid::kUp, 0x70004}));
    EXPECT_EQ(QApplication::focusWidget(), button) << "Tab walked the focus chain";
}

// Regression: the X server repeats a held key as key-up/key-down pairs with one timestamp, and
// Qt 6.4 passes them on as fresh presses (isAutoRepeat() false), so a held arrow ran its action
// over and over.
TEST_F(X11KeysTest, AHeldKeyActsOnce) {
    ASSERT_TRUE(xdotool({"keydown", "Down"}));
    spin(1200);
    ASSERT_TRUE(xdotool({"keyup", "Down"}));
    ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }, std::chrono::seconds(5)));
    spin(100);
    EXPECT_EQ(heard, (std::vector<quint32>{hid::kDown}));
    if (raw.presses < 2)
        GTEST_SKIP() << "this X server does not repeat held keys";

    // Two quick presses of the same key are two presses.
    heard.clear();
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "Down", "Down"}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 2; }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace vexaro::kit

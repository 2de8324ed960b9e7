/*
 * Tests UiHooks, a process-wide set of optional callbacks through which code without screens asks
 * the shell to show things. Each call does nothing until install supplies its callback. Install
 * sets only the callbacks it is given, and TearDown clears them because the instance outlives each
 * test.
 */
#include <gtest/gtest.h>

#include "shared/utils/screen_hooks.h"

namespace vexaro {
namespace {

class UiHooksTest : public ::testing::Test {
protected:
    // The hooks live in a single instance, so each test must start from none.
    void TearDown() override { UiHooks::instance().clear(); }
};

TEST_F(UiHooksTest, UnsetHooksDoNothing) {
    // The data layer runs without screens: every call must be safe before the shell fills them.
    const UiHooks& hooks = UiHooks::instance();
    bool ran = false;
    hooks.showHome();
    hooks.showSplash();
    hooks.showNoConnect([&] { ran = true; });
    hooks.showLockAlert([&] { ran = true; });
    hooks.showToast("text", 300);
    hooks.showYesNo("title", "message", 250, [&] { ran = true; });
    hooks.showProgressing();
    hooks.closeProgressing();
    EXPECT_FALSE(ran);
}

TEST_F(UiHooksTest, InstalledHooksGetTheirArguments) {
    int homes = 0;
    QString toast;
    int toastWidth = 0;
    int toastBottom = 0;
    UiHooks::Action reload;
    UiHooks::Hooks h;
    h.showHome = [&] { ++homes; };
    h.showNoConnect = [&](UiHooks::Action onReload) { reload = std::move(onReload); };
    // Records the three arguments the shell would receive.
    h.showToast = [&](const QString& text, int width, int bottom) {
        toast = text;
        toastWidth = width;
        toastBottom = bottom;
    };
    UiHooks::instance().install(std::move(h));

    bool reloaded = false;
    UiHooks::instance().showHome();
    // The reload action is handed to the hook, which keeps it; calling it later must reach this
    // lambda.
    UiHooks::instance().showNoConnect([&] { reloaded = true; });
    UiHooks::instance().showToast("Failed to update the version", 400);
    UiHooks::instance().showSplash();  // not installed: still nothing
    EXPECT_EQ(homes, 1);
    ASSERT_TRUE(reload);
    reload();
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(toast, "Failed to update the version");
    EXPECT_EQ(toastWidth, 400);
    // showToast given only a text and a width passes -1 as the bottom.
    EXPECT_EQ(toastBottom, -1);
}

}  // namespace
}  // namespace vexaro

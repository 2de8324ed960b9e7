#include "shared/config/app_teardown.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

// One QApplication for every test binary: widget tests need it, and the rest need an event loop.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Window and end-to-end tests run on a real X display; without one Qt would abort with a
    // hint about reinstalling, which says nothing about what is missing.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if ((platform == nullptr || *platform == '\0') && (display == nullptr || *display == '\0')) {
        std::fprintf(
            stderr,
            "%s: this test needs an X display: set DISPLAY, or run it through scripts/test, "
            "which starts one\n",
            argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const int failed = RUN_ALL_TESTS();
    // Network managers and threads with an event loop that the tests left behind (the picture
    // loader's, the redirect checks') end while the application object is still whole.
    vexaro::AppTeardown::run();
    return failed;
}

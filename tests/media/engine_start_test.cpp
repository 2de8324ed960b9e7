#include "media/mpv_library.h"

#include <gtest/gtest.h>

using namespace vexaro::media;

// Each case runs in a process of its own (the engine starts once per process); CTest gives
// each its LIBMPV_LIBRARY_PATH.

// A library named by LIBMPV_LIBRARY_PATH that loads is the one used, even when it is not libmpv.
TEST(EngineStart, LibraryFromTheEnvironmentComesFirst) {
    QString error;
    EXPECT_FALSE(startMediaEngine(&error));
    EXPECT_EQ(error, "libmpv lacks the function mpv_client_api_version");
    // Starting again does nothing and answers the same.
    QString again;
    EXPECT_FALSE(startMediaEngine(&again));
    EXPECT_EQ(again, error);
    EXPECT_FALSE(mediaEngineLoaded());
}

// A path that does not load falls back to the usual names.
TEST(EngineStart, UnloadablePathFallsBackToTheUsualNames) {
    QString error;
    EXPECT_TRUE(startMediaEngine(&error)) << qPrintable(error);
    EXPECT_TRUE(startMediaEngine());
    EXPECT_GT(mpv().client_api_version(), 0u);
}

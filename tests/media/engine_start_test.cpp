#include "media/mpv_library.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using namespace vexaro::media;

// Each case runs in a process of its own (the engine starts once per process); CTest gives
// each its LIBMPV_LIBRARY_PATH.

// A library named by LIBMPV_LIBRARY_PATH that loads is the one used, even when it is not libmpv.
TEST(EngineStart, LibraryFromTheEnvironmentComesFirst) {
    // Before any start, a player's creation does not wait for (or start) a load.
    EXPECT_FALSE(waitForMediaEngine());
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

// The background load of a later start: a list of the libraries the last load found, one of
// them gone since (an upgrade) and the engine's own entry stale too, still loads; the start
// learns it found the library, a player's creation waits for the load, and the list is made
// anew from what this load found, the engine's library last.
TEST(EngineStart, BackgroundLoadTakesAStaleListAndMakesItAnew) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    ASSERT_FALSE(cache.isEmpty());
    ASSERT_TRUE(QDir().mkpath(cache));
    QFile list(cache + "/engine-libraries");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(qgetenv("LIBMPV_LIBRARY_PATH") + "\n/nonexistent/libgone.so.1\n/nonexistent/libmpv.so.2\n");
    list.close();

    // Shared: a failed check below must not leave the callback a promise that is gone.
    auto ended = std::make_shared<std::promise<bool>>();
    std::future<bool> outcome = ended->get_future();
    startMediaEngineInBackground([ended](bool loaded, const QString&) { ended->set_value(loaded); });
    QString error;
    EXPECT_TRUE(mediaEngineFound(&error)) << qPrintable(error);
    EXPECT_TRUE(waitForMediaEngine());
    EXPECT_TRUE(mediaEngineLoaded());
    EXPECT_GT(mpv().client_api_version(), 0u);
    // The callback runs just after the load's end.
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(outcome.get());

    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = list.readAll().trimmed().split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.first(), qgetenv("LIBMPV_LIBRARY_PATH"));
    EXPECT_TRUE(lines.last().startsWith('/'));
    EXPECT_TRUE(lines.last().contains("/libmpv.so")) << lines.last().constData();
    EXPECT_FALSE(lines.contains("/nonexistent/libgone.so.1"));
}

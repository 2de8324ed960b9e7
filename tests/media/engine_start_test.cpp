#include "media/mpv_library.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>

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
    list.write(qgetenv("LIBMPV_LIBRARY_PATH") +
               "\n/nonexistent/libgone.so.1\n/nonexistent/libmpv.so.2\n");
    list.close();
    ASSERT_TRUE(list.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // Shared: a failed check below must not leave the callback a promise that is gone.
    auto ended = std::make_shared<std::promise<bool>>();
    std::future<bool> outcome = ended->get_future();
    startMediaEngineInBackground(
        [ended](bool loaded, const QString&) { ended->set_value(loaded); });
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

// The library list of the last load, as a later start reads it. Each case builds its own tree of
// copies of a probe library, whose constructor records every load of it, and names them in the
// list before the start; the ownership the cases need takes root (another user is nobody's 65534).
namespace {

constexpr uid_t kOtherUser = 65534;

struct ListFixture {
    QString base;
    QString mark;
    QString listPath;
    QByteArray engine;

    static std::optional<ListFixture> make() {
        ListFixture f;
        f.base = qEnvironmentVariable("VEXARO_ENGINE_LIST_DIR");
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (f.base.isEmpty() || !QDir(f.base).removeRecursively() || !QDir().mkpath(f.base) ||
            !QDir().mkpath(cache))
            return std::nullopt;
        ::chmod(QFile::encodeName(f.base).constData(), 0755);
        f.mark = f.base + "/loaded";
        f.listPath = cache + "/engine-libraries";
        char* engine = ::realpath(qgetenv("VEXARO_TEST_LIBMPV").constData(), nullptr);
        if (!engine)
            return std::nullopt;
        f.engine = engine;
        std::free(engine);
        ::setenv("VEXARO_PROBE_MARK", QFile::encodeName(f.mark).constData(), 1);
        return f;
    }

    // A folder under the base with that mode and owner.
    QString folder(const QString& name, mode_t mode, uid_t owner = 0) const {
        const QString path = base + "/" + name;
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
        return path;
    }

    // A copy of the probe library there, with that mode and owner.
    QByteArray library(const QString& path, mode_t mode = 0755, uid_t owner = 0) const {
        EXPECT_TRUE(QFile::copy(qEnvironmentVariable("VEXARO_ENGINE_PROBE"), path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
        return QFile::encodeName(path);
    }

    // The list as a load of the system's libmpv writes it: no LIBMPV_LIBRARY_PATH, the engine last.
    QByteArray listText(const QList<QByteArray>& entries) const {
        return "\n" + entries.join('\n') + "\n" + engine + "\n";
    }

    QSet<QByteArray> loaded() const {
        QFile file(mark);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QSet<QByteArray> out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                out.insert(line);
        return out;
    }

    // The list the load left: the user's own and theirs alone, the engine's libraries with the
    // engine last and nothing of the base's.
    void expectListMadeFromTheEngine() const {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(listPath).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        QFile list(listPath);
        ASSERT_TRUE(list.open(QIODevice::ReadOnly));
        const QByteArray text = list.readAll();
        EXPECT_FALSE(text.contains(QFile::encodeName(base))) << text.constData();
        const QList<QByteArray> lines = text.trimmed().split('\n');
        EXPECT_GT(lines.size(), 3);
        EXPECT_EQ(lines.last(), engine);
    }
};

bool startsAsRoot() { return ::geteuid() == 0; }

}  // namespace

// Only a library the system's loader could have been given is taken from the list, by the path
// its links resolve to; anything another user could have put in place of it is not loaded, and
// the list written back names only the engine's own libraries, not what the old list named.
TEST(EngineList, TakesOnlyWhatTheSystemPutThere) {
    if (!startsAsRoot())
        GTEST_SKIP() << "needs root to give files to another user";
    const std::optional<ListFixture> f = ListFixture::make();
    ASSERT_TRUE(f);
    const QString safe = f->folder("safe", 0755);

    const QByteArray taken = f->library(safe + "/taken.so");
    const QByteArray linkedTarget = f->library(safe + "/linked.so");
    const QList<QByteArray> refused = {
        f->library(safe + "/foreign.so", 0755, kOtherUser),     // another user's file
        f->library(safe + "/group.so", 0775),                   // its group may write it
        f->library(f->folder("open", 0777) + "/open.so"),       // a folder all may write
        f->library(f->folder("sticky", 01777) + "/sticky.so"),  // a sticky one all may write
        f->library(f->folder("private", 0700, kOtherUser) +
                   "/private.so"),                                         // another user's folder
        f->library(f->folder("theirs", 0755, kOtherUser) + "/theirs.so"),  // the same, open to read
    };
    // Links: into another user's folder (refused), and from a folder all may write to a library
    // out of their reach, which is taken by the path it resolves to.
    const QByteArray toPrivate = QFile::encodeName(safe + "/to-private.so");
    ASSERT_EQ(::symlink("../private/private.so", toPrivate.constData()), 0);
    const QByteArray throughOpen = QFile::encodeName(f->base + "/open/linked.so");
    ASSERT_EQ(::symlink(linkedTarget.constData(), throughOpen.constData()), 0);
    QList<QByteArray> entries = refused;
    entries << toPrivate << "safe/taken.so" << taken << throughOpen;

    QFile list(f->listPath);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(f->listText(entries));
    list.close();
    ASSERT_TRUE(list.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QString error;
    ASSERT_TRUE(startMediaEngine(&error)) << qPrintable(error);
    EXPECT_GT(mpv().client_api_version(), 0u);
    // The two taken also show the base is out of others' reach, so each refusal has its own cause.
    EXPECT_EQ(f->loaded(), (QSet<QByteArray>{taken, linkedTarget}));
    f->expectListMadeFromTheEngine();
}

// A list file that is not the user's alone (another user's, one others may write, a link) is not
// read: the library it names is not loaded, and the load puts a list of its own in its place.
class EngineListFile : public testing::TestWithParam<const char*> {};

TEST_P(EngineListFile, IsIgnoredAndMadeAnew) {
    if (!startsAsRoot())
        GTEST_SKIP() << "needs root to give files to another user";
    const std::optional<ListFixture> f = ListFixture::make();
    ASSERT_TRUE(f);
    const QString safe = f->folder("safe", 0755);
    const QByteArray text = f->listText({f->library(safe + "/named.so")});
    const QByteArray listFile = QFile::encodeName(f->listPath);
    const QString kind = GetParam();
    QString written = f->listPath;
    if (kind == "linked")
        written = f->base + "/elsewhere";
    QFile list(written);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(text);
    list.close();
    const QByteArray writtenName = QFile::encodeName(written);
    if (kind == "open to others") {
        ASSERT_EQ(::chmod(writtenName.constData(), 0666), 0);
    } else if (kind == "another user's") {
        ASSERT_EQ(::chmod(writtenName.constData(), 0600), 0);
        ASSERT_EQ(::chown(writtenName.constData(), kOtherUser, kOtherUser), 0);
    } else {
        ASSERT_EQ(::chmod(writtenName.constData(), 0600), 0);
        ASSERT_EQ(::symlink(writtenName.constData(), listFile.constData()), 0);
    }

    QString error;
    ASSERT_TRUE(startMediaEngine(&error)) << qPrintable(error);
    EXPECT_TRUE(f->loaded().isEmpty());
    f->expectListMadeFromTheEngine();
    if (kind == "linked") {
        // The link was replaced, not written through.
        QFile target(written);
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), text);
    }
}

INSTANTIATE_TEST_SUITE_P(ListFile, EngineListFile,
                         testing::Values("open to others", "another user's", "linked"));

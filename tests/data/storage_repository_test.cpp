/*
 * Tests StorageRepository over a real arka engine working in a temporary folder. The engine holds
 * one core box, arka-vexaro-box, for settings shared by all playlists, and one box per selected
 * playlist id; keys holding secrets are sealed by DataProtector. SetUp builds the protector,
 * engine and repository, and reopen() tears down the repository and engine and builds them again
 * over the same folder, so reads afterwards come from disk. Tests cover defaults, typed value
 * encodings, id-list escaping, secrets on disk, box names derived from ids, switching and
 * overlapping box selections, locking by a second engine, and the asynchronous byte path, whose
 * tasks testing::runTask drives to completion.
 */
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/storage_values.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// gtest uses this overload to show QString values as readable text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace vexaro {
namespace {

namespace sv = storage_values;

class StorageRepositoryTest : public ::testing::Test {
protected:
    // The data folder is made up front because initCoreStorage is pointed at it; the key sits
    // under config, outside it, which the traversal test relies on to tell key files from box
    // files.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_data = m_root.path() + "/home/localData";
        ASSERT_TRUE(QDir().mkpath(m_data));
        // The protector outlives every reopen(), so a restarted repository can still read values
        // sealed before.
        m_protector =
            std::make_unique<DataProtector>(m_root.path() + "/config/vexaro/data-protection.key");
        reopen();
    }

    // A new engine over the same folder: what the next start of the program sees.
    void reopen() {
        // The repository holds a reference to the engine, so it is dropped first; closeAll then
        // closes the boxes before the engine itself is destroyed.
        m_repo.reset();
        if (m_engine)
            m_engine->closeAll();
        m_engine.reset();
        // A fresh engine has no boxes open and must reread everything from the files.
        m_engine = std::make_unique<arka::ArkaImpl>();
        m_engine->init(m_data.toStdString());
        m_repo = std::make_unique<StorageRepository>(*m_engine, *m_protector);
        QString error;
        // initCoreStorage reports why it failed through the error out-parameter, which is shown in
        // the assertion message.
        ASSERT_TRUE(m_repo->initCoreStorage(&error, m_data)) << error.toStdString();
    }

    // Waits on each flush so the files can be read afterwards; the core box is flushed only if it
    // opened, and a playlist box only if one is selected.
    void flushAll() {
        for (const char* name : {"arka-vexaro-box"}) {
            auto box = m_engine->box(name);
            if (box.ok())
                (void)box.value()->flush().get();
        }
        if (!m_repo->dataBoxName().isEmpty())
            (void)m_engine->box(m_repo->dataBoxName().toStdString()).value()->flush().get();
    }

    // Each box is stored as a file named after the box with the .arka extension in the data
    // folder.
    QByteArray fileBytes(const QString& boxName) {
        QFile file(m_data + "/" + boxName + ".arka");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        return file.readAll();
    }

    // The raw text a box holds under a key, past the repository.
    std::optional<std::string> raw(const QString& boxName, const std::string& key) {
        // Reads straight from the engine, so tests see the stored sealed text rather than what the
        // repository would unprotect.
        return m_engine->box(boxName.toStdString()).value()->getString(key);
    }
    // Writes straight into a box and waits, letting tests place plain or tampered values where the
    // repository will read them.
    void putRaw(const QString& boxName, const std::string& key, const std::string& value) {
        (void)m_engine->box(boxName.toStdString()).value()->put(key, value).get();
    }

    QTemporaryDir m_root;
    QString m_data;
    std::unique_ptr<DataProtector> m_protector;
    std::unique_ptr<arka::ArkaImpl> m_engine;
    std::unique_ptr<StorageRepository> m_repo;
};

TEST_F(StorageRepositoryTest, FreshStoreDefaults) {
    namespace k = storage_keys;
    // On a fresh store every core key, secret or not, reads as empty text when no default is
    // given.
    for (const char* key : {k::kDeviceMac,           k::kDeviceKey,
                            k::kMacAddress,          k::kSupportWhatsapp,
                            k::kSupportTelegram,     k::kSupportEmail,
                            k::kSupportViber,        k::kPlaylists,
                            k::kThemeData,           k::kReadNotifications,
                            k::kRecentPlaylistId,    k::kSavedContentUpdateDate,
                            k::kThemeCurrentId,      k::kThemeCurrentModalColor,
                            k::kContentUpdatePeriod, k::kLanguageCode,
                            k::kTimeFormat,          k::kLockCode,
                            k::kSubtitleSize,        k::kSubtitleEnabled,
                            k::kSubtitleColor,       k::kSubtitleBackgroundColor,
                            k::kPipPosition,         k::kPipSize,
                            k::kChannelAutoPlay,     k::kVisibleArchiveIcon,
                            k::kSortChannelType,     k::kStreamFormat}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(m_repo->getCoreData(key), "");
    }
    // A default given by the caller applies only because the key is absent.
    EXPECT_EQ(m_repo->getCoreData(k::kVisibleArchiveIcon, "1"), "1");
    // Each typed getter supplies its own default when nothing is stored, such as 40.0 for subtitle
    // size and 400.0 for the picture-in-picture size.
    EXPECT_DOUBLE_EQ(m_repo->subtitleSize(), 40.0);
    EXPECT_TRUE(m_repo->subtitleEnabled());
    EXPECT_EQ(m_repo->subtitleColor(), 0xFFFFFFFFu);
    EXPECT_EQ(m_repo->subtitleBackgroundColor(), 0xDD000000u);
    EXPECT_EQ(m_repo->pipPosition(), 0);
    EXPECT_DOUBLE_EQ(m_repo->pipSize(), 400.0);
    EXPECT_TRUE(m_repo->channelAutoPlay());
    EXPECT_TRUE(m_repo->visibleArchiveIcon());
    EXPECT_EQ(m_repo->sortChannelType(), "default");
    EXPECT_EQ(m_repo->streamFormat(), "0");
    EXPECT_EQ(m_repo->timeFormat(), "12-hour");
    EXPECT_EQ(m_repo->contentUpdatePeriod(), 1);
    // With no stored update date the getter gives an empty optional rather than some default time.
    EXPECT_FALSE(m_repo->savedContentUpdateDate());

    // Playlist keys live in a playlist box, so one has to be selected before they can be read.
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    for (const char* key : {k::kUserAgent,
                            k::kSavedMovieCategories,
                            k::kSavedSeriesCategories,
                            k::kSavedChannelCategories,
                            k::kSavedMovies,
                            k::kSavedSeries,
                            k::kSavedChannels,
                            k::kSavedM3uData,
                            k::kFavoriteMovies,
                            k::kFavoriteSeries,
                            k::kFavoriteChannels,
                            k::kFavoriteEpisods,
                            k::kWatchedMovies,
                            k::kWatchedSeries,
                            k::kWatchedChannels,
                            k::kWatchedEpisods,
                            k::kContinueWatchMovies,
                            k::kContinueWatchEpisods,
                            k::kLockedMovies,
                            k::kLockedSeries,
                            k::kLockedChannels}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(m_repo->getStringData(key), "");
    }
    // The list getters split the stored text, so an empty store gives empty lists for every kind
    // that has keys.
    for (ContentsType t :
         {ContentsType::movie, ContentsType::episod, ContentsType::series, ContentsType::channel}) {
        EXPECT_TRUE(m_repo->getFavoriteContents(t).isEmpty());
        EXPECT_TRUE(m_repo->getWatchedContents(t).isEmpty());
        EXPECT_TRUE(m_repo->getLockedCategories(t).isEmpty());
    }
}

TEST_F(StorageRepositoryTest, ReadsBeforeAnyPlaylistBoxIsOpen) {
    EXPECT_EQ(m_repo->dataBoxName(), "");
    EXPECT_EQ(m_repo->getStringData("user-agent"), "");
    EXPECT_TRUE(m_repo->getFavoriteContents(ContentsType::movie).isEmpty());
    m_repo->saveStringData("user-agent", "dropped");  // no box: nothing to write into
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    // The dropped save left nothing behind once a box does open.
    EXPECT_EQ(m_repo->getStringData("user-agent"), "");

    // A repository whose core storage was never initialised has no core box: reads give the
    // caller's default and saves go nowhere, not even into the box m_repo already opened.
    StorageRepository uninitialised(*m_engine, *m_protector);
    EXPECT_EQ(uninitialised.getCoreData("language-code", "en"), "en");
    uninitialised.saveCoreData("language-code", "fr");
    EXPECT_EQ(m_repo->getCoreData("language-code"), "");
}

TEST_F(StorageRepositoryTest, KindsWithoutListsGiveNothingAndReadTheRightKey) {
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    namespace k = storage_keys;
    struct {
        ContentsType type;
        const char* favorite;
        const char* watched;
        const char* locked;
    } rows[] = {
        {ContentsType::movie, k::kFavoriteMovies, k::kWatchedMovies, k::kLockedMovies},
        {ContentsType::series, k::kFavoriteSeries, k::kWatchedSeries, k::kLockedSeries},
        {ContentsType::channel, k::kFavoriteChannels, k::kWatchedChannels, k::kLockedChannels},
        {ContentsType::episod, k::kFavoriteEpisods, k::kWatchedEpisods, nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.favorite);
        // The ",x" suffix checks that favourites are split on commas into two ids.
        m_repo->saveStringData(row.favorite, QString(row.favorite) + "-1,x");
        m_repo->saveStringData(row.watched, QString(row.watched) + "-1");
        // Episodes have no locked-categories key, so their row expects an empty list.
        if (row.locked)
            m_repo->saveStringData(row.locked, "9");
        EXPECT_EQ(m_repo->getFavoriteContents(row.type),
                  QStringList({QString(row.favorite) + "-1", "x"}));
        EXPECT_EQ(m_repo->getWatchedContents(row.type), QStringList{QString(row.watched) + "-1"});
        EXPECT_EQ(m_repo->getLockedCategories(row.type),
                  row.locked ? QStringList{"9"} : QStringList());
    }
    // These kinds map to no key and read empty even though movie, series, channel and episode keys
    // now hold data.
    for (ContentsType t :
         {ContentsType::program, ContentsType::none, ContentsType::m3u, ContentsType::file}) {
        EXPECT_TRUE(m_repo->getFavoriteContents(t).isEmpty());
        EXPECT_TRUE(m_repo->getWatchedContents(t).isEmpty());
        EXPECT_TRUE(m_repo->getLockedCategories(t).isEmpty());
    }
}

TEST_F(StorageRepositoryTest, IdListsRoundTrip) {
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    // saveIds escapes '%' and ',' inside each id before joining: "a,b" is stored as a%2Cb, "50%"
    // as 50%25, and x%2Cy has its '%' escaped to x%252Cy. Empty ids and spaces are kept. An empty
    // list is stored as empty text and reads back as an empty list, not as one empty id.
    struct {
        QStringList ids;
        QString stored;
    } rows[] = {
        {{}, ""},
        {{"12"}, "12"},
        {{"12", "", "7"}, "12,,7"},
        {{" 3 ", "series:4-0.50"}, " 3 ,series:4-0.50"},
        {{"a,b", "c"}, "a%2Cb,c"},
        {{"50%", "x%2Cy"}, "50%25,x%252Cy"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored.toStdString());
        m_repo->saveIds("favorite-movies", row.ids);
        EXPECT_EQ(m_repo->getStringData("favorite-movies"), row.stored);
        EXPECT_EQ(m_repo->getFavoriteContents(ContentsType::movie), row.ids);
        // Core-box id lists use the same encoding and come back unchanged.
        m_repo->saveCoreIds("read-notifications", row.ids);
        EXPECT_EQ(m_repo->getCoreIds("read-notifications"), row.ids);
    }
    // Lists written before the escaping existed read as they did.
    m_repo->saveStringData("watched-channels", "12,,7,a%20b");
    // Only the escapes saveIds writes are undone, so %20 stays as literal text.
    EXPECT_EQ(m_repo->getWatchedContents(ContentsType::channel),
              QStringList({"12", "", "7", "a%20b"}));
}

TEST_F(StorageRepositoryTest, ValueEncodings) {
    // Colours are stored as unsigned decimal text: 0xFFFFFFFF becomes 4294967295 and 0xDD000000
    // becomes 3707764736.
    m_repo->setSubtitleColor(0xFFFFFFFF);
    EXPECT_EQ(m_repo->getCoreData("subtitle-color"), "4294967295");
    m_repo->setSubtitleBackgroundColor(0xDD000000);
    EXPECT_EQ(m_repo->getCoreData("subtitle-background-color"), "3707764736");
    EXPECT_EQ(m_repo->subtitleBackgroundColor(), 0xDD000000u);
    // A negative decimal is also accepted and taken as 32 bits: -16777216 reads as 0xFF000000.
    m_repo->saveCoreData("subtitle-color", "-16777216");  // a signed writer's opaque black
    EXPECT_EQ(m_repo->subtitleColor(), 0xFF000000u);
    // Text that is not a number falls back to the default 0xFFFFFFFF.
    m_repo->saveCoreData("subtitle-color", "white");
    EXPECT_EQ(m_repo->subtitleColor(), 0xFFFFFFFFu);

    // Booleans are stored as 0 and 1.
    m_repo->setSubtitleEnabled(false);
    EXPECT_EQ(m_repo->getCoreData("subtitle-enabled"), "0");
    EXPECT_FALSE(m_repo->subtitleEnabled());
    m_repo->setChannelAutoPlay(true);
    EXPECT_EQ(m_repo->getCoreData("channel-auto-play"), "1");
    m_repo->setVisibleArchiveIcon(false);
    EXPECT_FALSE(m_repo->visibleArchiveIcon());

    // Sizes are doubles written with one decimal place even when whole, so 40 is stored as 40.0.
    m_repo->setSubtitleSize(40);
    EXPECT_EQ(m_repo->getCoreData("subtitle-size"), "40.0");
    m_repo->setSubtitleSize(32.5);
    EXPECT_DOUBLE_EQ(m_repo->subtitleSize(), 32.5);
    m_repo->setPipSize(400);
    EXPECT_EQ(m_repo->getCoreData("pip-size"), "400.0");
    m_repo->setPipPosition(3);
    EXPECT_EQ(m_repo->getCoreData("pip-position"), "3");

    // Only the date and hour are kept: 09:41:30 is stored as the date followed by "09" and reads
    // back as 09:00, so any minute within the same hour stores the same text.
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 41, 30));
    m_repo->setSavedContentUpdateDate(when);
    EXPECT_EQ(m_repo->getCoreData("saved-content-update-date"), "2026-03-07 09");
    EXPECT_EQ(m_repo->savedContentUpdateDate().value(), QDateTime(QDate(2026, 3, 7), QTime(9, 0)));
    // Text not in that form reads as no date at all.
    m_repo->saveCoreData("saved-content-update-date", "yesterday");
    EXPECT_FALSE(m_repo->savedContentUpdateDate());

    // A continue-watch entry is the owner, a '-', and the fraction rounded to two decimals, so
    // 0.456 becomes 0.46 and 1 becomes 1.00. The owner may contain ':', and an entry without a
    // fraction gives an empty optional.
    EXPECT_EQ(sv::continueWatchEntry("812", 0.456), "812-0.46");
    EXPECT_EQ(sv::continueWatchEntry("5:77", 1), "5:77-1.00");
    EXPECT_EQ(sv::continueWatchOwner("5:77-0.20"), "5:77");
    EXPECT_EQ(sv::continueWatchFraction("812-0.46").value(), 0.46);
    EXPECT_FALSE(sv::continueWatchFraction("812"));
}

TEST_F(StorageRepositoryTest, SavesAreSeenAtOnceAndSurviveARestart) {
    m_repo->saveCoreData("language-code", "de");
    // An empty key is accepted like any other and must survive the restart too.
    m_repo->saveCoreData("", "viber-id-42");
    m_repo->saveCoreData("playlists",
                         R"([{"_id":"p1","url":"http://h/get.php?username=u&password=p"}])");
    m_repo->saveCoreData("lock-code", "4321");
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    m_repo->saveStringData("saved-m3u-data", "#EXTM3U\nhttp://h/u/p/1.ts");
    m_repo->saveStringData("user-agent", "Agent/1");
    EXPECT_EQ(m_repo->getCoreData("language-code"), "de");
    EXPECT_EQ(m_repo->getCoreData("lock-code"), "4321");
    EXPECT_EQ(m_repo->getStringData("saved-m3u-data"), "#EXTM3U\nhttp://h/u/p/1.ts");

    // The new engine starts with nothing open, so these reads come from the files, and the
    // playlist box has to be selected again.
    reopen();
    EXPECT_EQ(m_repo->getCoreData("language-code"), "de");
    EXPECT_EQ(m_repo->getCoreData(""), "viber-id-42");
    EXPECT_EQ(m_repo->getCoreData("playlists"),
              R"([{"_id":"p1","url":"http://h/get.php?username=u&password=p"}])");
    EXPECT_EQ(m_repo->getCoreData("lock-code"), "4321");
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    EXPECT_EQ(m_repo->getStringData("saved-m3u-data"), "#EXTM3U\nhttp://h/u/p/1.ts");
    EXPECT_EQ(m_repo->getStringData("user-agent"), "Agent/1");
}

// Saving what the core box holds already writes nothing, also after a restart and for a
// protected value (whose stored text differs at each protection); a change is written.
TEST_F(StorageRepositoryTest, CoreValuesAreWrittenOnlyWhenTheyChange) {
    const QString playlists = R"([{"_id":"p1","url":"http://h/get.php?username=u&password=p"}])";
    // The two date saves fall in the same hour, so together they store one value.
    auto saveAll = [&](const QString& theme) {
        m_repo->saveCoreData("device-key", "123456");
        m_repo->saveCoreData("theme-id", theme);
        m_repo->saveCoreData("playlists", playlists);
        // saveCoreSecret reports whether the secret was kept.
        EXPECT_TRUE(m_repo->saveCoreSecret("lock-code", "4321"));
        m_repo->setSavedContentUpdateDate(QDateTime(QDate(2026, 5, 1), QTime(10, 15)));
        m_repo->setSavedContentUpdateDate(
            QDateTime(QDate(2026, 5, 1), QTime(10, 45)));  // the same hour
    };
    saveAll("dark");
    // Flushing and reopening makes the second round compare against what the files hold.
    flushAll();
    reopen();
    const arka::BoxPtr core = m_engine->box("arka-vexaro-box").value();
    QStringList written;
    // The watch records every key the core box writes. An empty list therefore shows that every
    // unchanged save was skipped, including the protected keys, whose check has to compare the
    // unprotected values because each sealing differs.
    const uint64_t watch = core->watch([&](const arka::BoxEvent& event) {
        written << QString::fromStdString(event.key.toString());
    });
    saveAll("dark");
    EXPECT_EQ(written, QStringList());
    saveAll("light");
    // Only the changed theme id is written.
    EXPECT_EQ(written, QStringList({"theme-id"}));
    // The watch is removed before the captured list goes out of scope.
    core->unwatch(watch);
    EXPECT_EQ(m_repo->getCoreData("playlists"), playlists);
    EXPECT_EQ(m_repo->getCoreData("lock-code"), "4321");
}

TEST_F(StorageRepositoryTest, ProtectedKeysHoldNoPlainSecretInTheFile) {
    const QString playlists =
        R"([{"_id":"p1","url":"http://h/get.php?username=alice&password=Sup3rSecret"}])";
    m_repo->saveCoreData("playlists", playlists);
    m_repo->saveCoreData("lock-code", "918273");
    m_repo->saveCoreData("device-key", "plain-device-key");
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    m_repo->saveStringData("saved-m3u-data",
                           "#EXTM3U\n#EXTINF:-1,News\nhttp://h/live/alice/Pa55word/1.ts\n");
    flushAll();

    // Files are read only after flushAll, so both boxes are on disk.
    const QByteArray core = fileBytes("arka-vexaro-box");
    const QByteArray box = fileBytes(StorageRepository::setBoxName("p1"));
    // The core file keeps ordinary values readable, which shows the searches below would find a
    // secret if it were stored plain.
    EXPECT_TRUE(core.contains("plain-device-key")) << "the file is readable as such";
    // The user name counts as secret too, because the whole playlists value is sealed, not just
    // the password in it.
    for (const char* secret : {"Sup3rSecret", "alice", "918273"})
        EXPECT_FALSE(core.contains(secret)) << secret;
    // Finding no EXTM3U shows the m3u data is sealed as a whole.
    for (const char* secret : {"Pa55word", "alice", "EXTM3U"})
        EXPECT_FALSE(box.contains(secret)) << secret;
    EXPECT_TRUE(DataProtector::isProtected(
        QString::fromStdString(raw("arka-vexaro-box", "playlists").value())));

    // As the dump tool shows the files: every protected key holds marked text only.
    const QString tool = qEnvironmentVariable("ARKA_TOOL");
    // ARKA_TOOL names the dump executable and must be set in the environment the tests run in.
    ASSERT_FALSE(tool.isEmpty());
    struct {
        QString box;
        QStringList keys;
    } files[] = {{"arka-vexaro-box", {"playlists", "lock-code"}},
                 {StorageRepository::setBoxName("p1"), {"saved-m3u-data"}}};
    for (const auto& f : files) {
        QProcess dump;
        // Each box file is dumped by the external tool, allowed up to thirty seconds.
        dump.start(tool, {"dump", m_data + "/" + f.box + ".arka"});
        ASSERT_TRUE(dump.waitForFinished(30000));
        ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(dump.readAllStandardOutput());
        for (const char* secret : {"Sup3rSecret", "alice", "918273", "Pa55word", "EXTM3U"})
            EXPECT_FALSE(out.contains(secret)) << secret;
        for (const QString& key : f.keys) {
            // Each protected key must appear on exactly one dump line, and that line must carry
            // the vxp1: marker.
            const QStringList lines = out.split('\n').filter("\"" + key + "\"");
            ASSERT_EQ(lines.size(), 1) << key.toStdString() << "\n" << out.toStdString();
            EXPECT_TRUE(lines.front().contains("vxp1:")) << lines.front().toStdString();
        }
    }
}

TEST_F(StorageRepositoryTest, PlainValuesWrittenEarlierStillRead) {
    // Plain values put straight into the core box, with no marker, are returned as they are rather
    // than being handed to the protector.
    putRaw("arka-vexaro-box", "playlists", R"([{"_id":"old","url":"http://h/x.m3u"}])");
    putRaw("arka-vexaro-box", "lock-code", "1111");
    EXPECT_EQ(m_repo->getCoreData("playlists"), R"([{"_id":"old","url":"http://h/x.m3u"}])");
    EXPECT_EQ(m_repo->getCoreData("lock-code"), "1111");
    // The next save protects it.
    m_repo->saveCoreData("lock-code", "2222");
    // Saving through the repository seals the value even though the key held plain text before.
    EXPECT_TRUE(DataProtector::isProtected(
        QString::fromStdString(raw("arka-vexaro-box", "lock-code").value())));
    EXPECT_EQ(m_repo->getCoreData("lock-code"), "2222");
}

TEST_F(StorageRepositoryTest, UnreadableProtectedValueReadsAsAbsent) {
    m_repo->saveCoreData("lock-code", "4321");
    m_repo->saveCoreData("playlists", "[]");
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    m_repo->saveStringData("saved-m3u-data", "#EXTM3U");

    std::string tampered = raw("arka-vexaro-box", "lock-code").value();
    // Swapping one middle character between 'A' and 'B' breaks the seal, so the read gives the
    // caller's default 0000 as for an absent key.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    putRaw("arka-vexaro-box", "lock-code", tampered);
    EXPECT_EQ(m_repo->getCoreData("lock-code", "0000"), "0000");
    // Other protected keys are unaffected by the damaged one.
    EXPECT_EQ(m_repo->getCoreData("playlists"), "[]");

    // Another user (another key) reads none of them, and start-up goes on.
    DataProtector otherUser(m_root.path() + "/other/key");
    // A protector with another key path makes its own key, so none of the sealed values open for
    // it.
    StorageRepository other(*m_engine, otherUser);
    // Start-up still succeeds even though no protected value can be read.
    ASSERT_TRUE(other.initCoreStorage(nullptr, m_data));
    ASSERT_TRUE(other.openDataStorage("p1"));
    EXPECT_EQ(other.getCoreData("playlists"), "");
    EXPECT_EQ(other.getStringData("saved-m3u-data"), "");
}

// With no usable key the secret is dropped, never written in the clear.
TEST_F(StorageRepositoryTest, NoKeyMeansTheSecretIsNotKept) {
    const QString keyFile = m_root.path() + "/broken/key";
    QDir().mkpath(m_root.path() + "/broken");
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three bytes are not a usable key, so this protector can seal nothing.
    file.write("bad");
    file.close();
    DataProtector broken(keyFile);
    StorageRepository repo(*m_engine, broken);
    ASSERT_TRUE(repo.initCoreStorage(nullptr, m_data));
    repo.saveCoreData("lock-code", "918273");
    repo.saveCoreData("language-code", "fr");
    // The secret reads as empty, not as the default, while an ordinary key in the same repository
    // saves normally.
    EXPECT_EQ(repo.getCoreData("lock-code", "0000"), "");
    EXPECT_EQ(repo.getCoreData("language-code"), "fr");
    flushAll();
    // After flushing, the secret's digits appear nowhere in the core file.
    EXPECT_FALSE(fileBytes("arka-vexaro-box").contains("918273"));
}

TEST_F(StorageRepositoryTest, BoxNamesOfPlaylistIds) {
    const QString longId(65, 'a');
    // Ids of lower-case letters, digits, '_' and '-', up to 64 characters, follow kiv- as they
    // are. Anything else becomes kiv-h and 64 hex digits, for example an empty id, upper case,
    // path characters, a dot, a space, non-ASCII or 65 characters. A derived name thus has 65
    // characters after kiv-, one more than any plain id allows, so the two forms cannot collide.
    struct {
        QString id;
        bool plain;
    } rows[] = {{"5f1a9c", true}, {"my_list-2", true}, {QString(64, 'z'), true},
                {"", false},      {"ABC", false},      {"Abc", false},
                {"../x", false},  {"a/b", false},      {"a.b", false},
                {longId, false},  {"ü", false},        {"a b", false}};
    QSet<QString> names;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        const QString name = StorageRepository::setBoxName(row.id);
        EXPECT_TRUE(name.startsWith("kiv-"));
        if (row.plain) {
            EXPECT_EQ(name, "kiv-" + row.id);
        } else {
            // 4 characters for kiv-, 1 for h and 64 hex digits.
            EXPECT_EQ(name.size(), 4 + 1 + 64);
            EXPECT_TRUE(QRegularExpression("^kiv-h[0-9a-f]{64}$").match(name).hasMatch());
            // The same id always maps to the same name, so a playlist finds its box again after a
            // restart.
            EXPECT_EQ(name, StorageRepository::setBoxName(row.id)) << "fixed";
        }
        names.insert(name);
    }
    // All twelve ids get distinct names, including the case variants ABC and Abc.
    EXPECT_EQ(names.size(), int(std::size(rows)));
}

// Ids are the portal's: "ABC" and "abc" are two playlists, but the engine lower-cases box names,
// so both once shared one box.
TEST_F(StorageRepositoryTest, IdsDifferingByCaseGetTwoBoxes) {
    // Abc is not plain and gets a derived kiv-h name while abc keeps kiv-abc, so lower-casing
    // cannot merge the two boxes.
    ASSERT_TRUE(m_repo->openDataStorage("Abc"));
    m_repo->saveStringData("favorite-movies", "1");
    ASSERT_TRUE(m_repo->openDataStorage("abc"));
    EXPECT_EQ(m_repo->getStringData("favorite-movies"), "");
    m_repo->saveStringData("favorite-movies", "2");
    ASSERT_TRUE(m_repo->openDataStorage("Abc"));
    EXPECT_EQ(m_repo->getStringData("favorite-movies"), "1");
}

TEST_F(StorageRepositoryTest, TraversalIdStaysInsideTheDataFolder) {
    for (const QString& id : {QStringLiteral("../../escaped"), QStringLiteral("../escaped"),
                              QStringLiteral("/tmp/escaped")}) {
        SCOPED_TRACE(id.toStdString());
        // None of these ids is plain, so each box gets a derived name inside the data folder.
        ASSERT_TRUE(m_repo->openDataStorage(id));
        m_repo->saveStringData("user-agent", "x");
        flushAll();
        EXPECT_TRUE(QFile::exists(m_data + "/" + StorageRepository::setBoxName(id) + ".arka"));
    }
    // Every file under the temporary root is checked: none may carry the id text, and all but the
    // key under config must sit in the data folder.
    QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_FALSE(path.contains("escaped")) << path.toStdString();
        if (!path.contains("/config/")) {
            EXPECT_TRUE(path.startsWith(m_data + "/")) << path.toStdString();
        }
    }
    // An absolute id must not have created a file outside the root either.
    EXPECT_FALSE(QFile::exists("/tmp/escaped.arka"));
}

TEST_F(StorageRepositoryTest, ReselectingReusesTheOpenBox) {
    // value_or(false) counts a task that produced no result as a failure.
    ASSERT_TRUE(testing::runTask(m_repo->initDataStroage("first")).value_or(false));
    m_repo->saveStringData("user-agent", "A");
    ASSERT_TRUE(testing::runTask(m_repo->initDataStroage("second")).value_or(false));
    EXPECT_EQ(m_repo->getStringData("user-agent"), "");
    EXPECT_TRUE(m_engine->isBoxOpen("kiv-first")) << "the box selected before stays open";
    auto before = m_engine->box("kiv-first").value();
    ASSERT_TRUE(testing::runTask(m_repo->initDataStroage("first")).value_or(false));
    // Selecting first again returns the very box object that stayed open, with its data still
    // there.
    EXPECT_EQ(m_engine->box("kiv-first").value(), before);
    EXPECT_EQ(m_repo->getStringData("user-agent"), "A");
    EXPECT_EQ(m_repo->dataBoxName(), "kiv-first");
}

// Two selections in quick succession: the older open finishing last used to win.
TEST_F(StorageRepositoryTest, LastOfOverlappingSelectionsWins) {
    // Both tasks are created before either runs; running the newer one first and the older one
    // last checks that the late older result does not take over the selection.
    auto first = m_repo->initDataStroage("first");
    auto second = m_repo->initDataStroage("second");
    EXPECT_TRUE(testing::runTask(std::move(second)).value_or(false));
    EXPECT_TRUE(testing::runTask(std::move(first)).value_or(false));
    EXPECT_EQ(m_repo->dataBoxName(), "kiv-second");
}

// A second instance of the program finds the core box locked: its start-up must learn why.
TEST_F(StorageRepositoryTest, LockedBoxesFailToOpen) {
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    // A second engine pointed at the same data folder while m_engine holds its boxes.
    arka::ArkaImpl secondProcess;
    StorageRepository second(secondProcess, *m_protector);
    QString error;
    EXPECT_FALSE(second.initCoreStorage(&error, m_data));
    EXPECT_FALSE(error.isEmpty());
    // Without a core box, reads give the caller's default.
    EXPECT_EQ(second.getCoreData("language-code", "en"), "en");
    EXPECT_FALSE(second.openDataStorage("p1"));
    // value_or(true) counts a missing result as success, so the check passes only if the task
    // really reported false.
    EXPECT_FALSE(testing::runTask(second.initDataStroage("p1")).value_or(true));
    EXPECT_EQ(second.dataBoxName(), "");
}

TEST_F(StorageRepositoryTest, ClearCoreDataEmptiesTheCoreBoxOnly) {
    m_repo->saveCoreData("language-code", "de");
    m_repo->saveCoreData("playlists", "[]");
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    m_repo->saveStringData("favorite-movies", "3");
    // clearCoreData empties only the core box; the playlist box keeps its favourites.
    EXPECT_TRUE(testing::runTask(m_repo->clearCoreData()).value_or(false));
    EXPECT_EQ(m_repo->getCoreData("language-code"), "");
    EXPECT_EQ(m_repo->getCoreData("playlists"), "");
    EXPECT_EQ(m_repo->getStringData("favorite-movies"), "3");

    EXPECT_TRUE(testing::runTask(m_repo->clearPlaylistData("p1")).value_or(false));
    EXPECT_EQ(m_repo->getStringData("favorite-movies"), "");
    // closePlaylistData closes the box, and closing an id that was never opened still succeeds.
    EXPECT_TRUE(testing::runTask(m_repo->closePlaylistData("p1")).value_or(false));
    EXPECT_FALSE(m_engine->isBoxOpen("kiv-p1"));
    EXPECT_TRUE(testing::runTask(m_repo->closePlaylistData("never-opened")).value_or(false));
}

// The large-value path: bytes in and out, copied and (un)protected on workers, stored exactly as
// the text path stores them, so either path reads what the other wrote.
TEST_F(StorageRepositoryTest, LargeValuePathRoundTripsPlainAndProtected) {
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    // Twenty thousand copies of a line with multi-byte UTF-8 and credentials make a value large
    // enough for the worker path.
    const QByteArray big =
        QByteArray(
            "#EXTM3U\n#EXTINF:-1,Caf\xc3\xa9 \xe2\x98\x95\nhttp://h/live/alice/Pa55word/1.ts\n")
            .repeated(20000);
    // saved-movies stays plain while saved-m3u-data is sealed, whether the value is large or tiny.
    struct Case {
        const char* key;
        QByteArray value;
        bool isProtected;
    } cases[] = {
        {"saved-movies", R"([{"name":"Amélie","stream_id":1}])", false},
        {"saved-m3u-data", big, true},
        {"saved-m3u-data", "#EXTM3U", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(testing::runTask(m_repo->saveStringDataUtf8(c.key, c.value)));
        EXPECT_EQ(testing::runTask(m_repo->getStringDataUtf8(c.key)).value_or("<none>"), c.value);
        // The text getter reads the same stored value, so both paths agree on it.
        EXPECT_EQ(m_repo->getStringData(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(DataProtector::isProtected(
                      QString::fromStdString(raw(m_repo->dataBoxName(), c.key).value())),
                  c.isProtected);

        // Written by the text path, read by the byte path.
        m_repo->saveStringData(c.key, QString::fromUtf8(c.value) + "x");
        EXPECT_EQ(testing::runTask(m_repo->getStringDataUtf8(c.key)).value_or("<none>"),
                  c.value + "x");
    }
    EXPECT_TRUE(testing::runTask(m_repo->saveStringDataUtf8("saved-m3u-data", big)));
    flushAll();
    // After the big value is flushed, its password does not appear in the file.
    EXPECT_FALSE(fileBytes(StorageRepository::setBoxName("p1")).contains("Pa55word"));

    reopen();
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    EXPECT_EQ(testing::runTask(m_repo->getStringDataUtf8("saved-m3u-data")).value_or("<none>"),
              big);
    // A key never saved reads as empty bytes, not as a missing result.
    EXPECT_EQ(testing::runTask(m_repo->getStringDataUtf8("never-saved")).value_or("<none>"), "");

    // An empty save stores an empty text (not a protected one), as the text path does.
    EXPECT_TRUE(testing::runTask(m_repo->saveStringDataUtf8("saved-m3u-data", QByteArray())));
    EXPECT_EQ(raw(m_repo->dataBoxName(), "saved-m3u-data"), std::string());
}

TEST_F(StorageRepositoryTest, LargeValuePathEdgeCases) {
    // Before any playlist box: reads give "" and saves are dropped.
    EXPECT_EQ(testing::runTask(m_repo->getStringDataUtf8("saved-movies")).value_or("<none>"), "");
    // The save task still completes, but with no box selected nothing is written.
    EXPECT_TRUE(testing::runTask(m_repo->saveStringDataUtf8("saved-movies", "[1]")));
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    EXPECT_EQ(m_repo->getStringData("saved-movies"), "");

    // Malformed UTF-8 is kept as its decoded text, as saveStringData would keep it.
    const QByteArray malformed(
        "[\"a\xff\xfe"
        "b\"]");
    // Invalid bytes end up replaced exactly as QString::fromUtf8 replaces them, so both getters
    // give the same text.
    EXPECT_TRUE(testing::runTask(m_repo->saveStringDataUtf8("saved-movies", malformed)));
    EXPECT_EQ(m_repo->getStringData("saved-movies"), QString::fromUtf8(malformed));

    // A protected value that cannot be unprotected reads as absent.
    EXPECT_TRUE(
        testing::runTask(m_repo->saveStringDataUtf8("saved-m3u-data", "#EXTM3U\nhttp://h/1.ts")));
    // One middle character of the sealed text is swapped, so it no longer authenticates and the
    // byte read gives empty bytes.
    std::string tampered = raw(m_repo->dataBoxName(), "saved-m3u-data").value();
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    putRaw(m_repo->dataBoxName(), "saved-m3u-data", tampered);
    EXPECT_EQ(testing::runTask(m_repo->getStringDataUtf8("saved-m3u-data")).value_or("<none>"), "");
}

// A worker save still running must not overwrite a later save or a clear.
TEST_F(StorageRepositoryTest, LaterSavesWinOverWorkerSavesInFlight) {
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    // Two hundred thousand lines make the first save large, so its work is still pending when the
    // later step runs.
    const QByteArray big = QByteArray("#EXTINF:-1,Channel\nhttp://h/1.ts\n").repeated(200000);
    struct Case {
        const char* name;
        std::function<void(StorageRepository&)> after;
        QString expected;
    } cases[] = {
        {"text save",
         [](StorageRepository& r) { r.saveStringData("saved-m3u-data", "#EXTM3U new"); },
         "#EXTM3U new"},
        {"worker save",
         [](StorageRepository& r) {
             (void)testing::runTask(r.saveStringDataUtf8("saved-m3u-data", "#EXTM3U second"));
         },
         "#EXTM3U second"},
        {"clear", [](StorageRepository& r) { (void)testing::runTask(r.clearPlaylistData("p1")); },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first save's task is taken before the later action and only awaited after it, yet
        // the later action's value must be what remains.
        auto first = m_repo->saveStringDataUtf8("saved-m3u-data", big);
        c.after(*m_repo);
        EXPECT_TRUE(testing::runTask(std::move(first)));
        EXPECT_EQ(m_repo->getStringData("saved-m3u-data"), c.expected);
    }
}

// The engine hands out the stored text itself; it stays as it was after the key changes.
TEST_F(StorageRepositoryTest, SharedTextOutlivesReplacementAndClose) {
    ASSERT_TRUE(m_repo->openDataStorage("p1"));
    // The box is taken straight from the engine so the tests can work past the repository.
    auto box = m_engine->box(m_repo->dataBoxName().toStdString()).value();
    (void)box->put("k", std::string("first")).get();
    (void)box->put("n", 7).get();
    // getSharedString hands out the stored text itself; the pointer keeps its value after the key
    // is replaced.
    auto shared = box->getSharedString("k");
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, "first");
    // A numeric value and an absent key both give null.
    EXPECT_EQ(box->getSharedString("n"), nullptr);
    EXPECT_EQ(box->getSharedString("absent"), nullptr);
    (void)box->put("k", std::string("second")).get();
    EXPECT_EQ(*shared, "first");
    EXPECT_EQ(*box->getSharedString("k"), "second");
    EXPECT_TRUE(testing::runTask(m_repo->closePlaylistData("p1")).value_or(false));
    // A closed box gives null for every key, yet the earlier pointer still holds its text.
    EXPECT_EQ(box->getSharedString("k"), nullptr);
    EXPECT_EQ(*shared, "first");
}

}  // namespace
}  // namespace vexaro

// The updater against the loopback server: versions, a signed installer that runs, and every
// failure that must run nothing.

#include "widgets_fixture.h"

#include "loopback_http_server.h"
#include "repositories/util/update_installer.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace vexaro {
namespace {

using loopback::HttpRequest;
using loopback::HttpResponse;

// An Ed25519 key made for this test.
struct TestKey {
    TestKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TestKey() { EVP_PKEY_free(key); }
    QByteArray publicKey() const {
        QByteArray out(32, 0);
        size_t len = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &len);
        return out;
    }
    QByteArray sign(const QByteArray& data) const {
        QByteArray sig(64, 0);
        size_t len = 64;
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.constData()), data.size());
        EVP_MD_CTX_free(md);
        return sig;
    }
    EVP_PKEY* key = nullptr;
};

class UpdaterTest : public testing::WidgetWorld {
public:
    void SetUp() override {
        WidgetWorld::SetUp();
        ASSERT_TRUE(server.listen());
        marker = scratch.filePath(QStringLiteral("ran"));
        qputenv("VEXARO_UPDATER_MARKER", QFile::encodeName(marker));
        reset();
    }
    // Every case starts from a good update on offer.
    void reset() {
        QFile::remove(marker);
        server.clearRequests();
        exits.clear();
        installer = script(0);
        server.route(QStringLiteral("/node-static/windows.exe"), [this](const HttpRequest&) {
            return HttpResponse::text(installer, "application/octet-stream");
        });
        server.route(QStringLiteral("/node-static/windows.exe.sig"), [this](const HttpRequest&) {
            return HttpResponse::text(signature, "application/octet-stream");
        });
        signature = key.sign(installer);
        UpdateInstaller& updater = util->installer();
        updater.setSettings({QUrl(server.baseUrl()), key.publicKey(),
                             QUrl(QStringLiteral("http://127.0.0.1:1/store"))});
        updater.setExitHandler([this](int code) { exits << code; });
        updater.setUrlOpener([this](const QUrl& url) { opened << url; });
        AppConstants::APP_VERSION = QStringLiteral("1.0.0");
        AppConstants::LATEST_VERSION = QStringLiteral("1.1.0");
        AppConstants::IS_BUILD_FOR_STORE = false;
    }
    void TearDown() override {
        AppConstants::LATEST_VERSION = QString();
        qunsetenv("VEXARO_UPDATER_MARKER");
        WidgetWorld::TearDown();
    }

    // Writes the mode of the folder it was started from into the marker.
    static QByteArray script(int exitCode) {
        return "#!/bin/sh\nstat -c %a \"$(dirname \"$0\")\" > \"$VEXARO_UPDATER_MARKER\"\nexit " +
               QByteArray::number(exitCode) + "\n";
    }

    std::optional<UpdateInstaller::Outcome> run() {
        return testing::runTask(util->installer().run(window.get()), std::chrono::seconds(20));
    }

    bool installerRan() const { return QFileInfo::exists(marker); }
    QByteArray installerFolderMode() const {
        QFile f(marker);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
    // The private folder of the last run is gone (or none was made).
    bool folderRemoved() const {
        const QString path = util->installer().lastInstallerPath();
        return path.isEmpty() || !QFileInfo::exists(QFileInfo(path).absolutePath());
    }

    TestKey key;
    loopback::LoopbackHttpServer server;
    QTemporaryDir scratch;
    QString marker;
    QByteArray installer;
    QByteArray signature;
    QList<int> exits;
    QList<QUrl> opened;
};

TEST_F(UpdaterTest, EqualVersionsGiveTheToastAndNoRequest) {
    AppConstants::LATEST_VERSION = AppConstants::APP_VERSION;
    EXPECT_EQ(run(), UpdateInstaller::Outcome::upToDate);
    EXPECT_EQ(UtilRepository::lastToastText(), UtilRepository::kLatestToast);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(topDialog(), nullptr);  // no busy dialog either
    EXPECT_FALSE(installerRan());
}

TEST_F(UpdaterTest, AStoreBuildOpensTheStorePage) {
    AppConstants::IS_BUILD_FOR_STORE = true;
    EXPECT_EQ(run(), UpdateInstaller::Outcome::openedStore);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:1/store"))});
    EXPECT_EQ(server.requestCount(), 0);
    AppConstants::IS_BUILD_FOR_STORE = false;
}

TEST_F(UpdaterTest, ASignedInstallerRunsPrivatelyAndEndsTheProcess) {
    EXPECT_EQ(run(), UpdateInstaller::Outcome::installed);
    EXPECT_TRUE(installerRan());
    EXPECT_EQ(installerFolderMode(), "700");
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(UtilRepository::lastToastText(), UtilRepository::kRestartToast);
    EXPECT_EQ(QFileInfo(util->installer().lastInstallerPath()).fileName(),
              QStringLiteral("Vexaro Desk v1.1.0.exe"));
    EXPECT_TRUE(folderRemoved());
    EXPECT_EQ(topDialog(), nullptr);  // the busy dialog is closed
}

// Only a later version is installed; an older or equal one gives the up-to-date toast, and a
// text that is no version number is a failure. Nothing is fetched unless a download is due.
TEST_F(UpdaterTest, VersionsAreComparedAsVersions) {
    struct Case {
        const char* app;
        const char* latest;
        UpdateInstaller::Outcome outcome;
    } cases[] = {
        {"1.9.0", "1.10.0",
         UpdateInstaller::Outcome::installed},  // later, though "1.10.0" < "1.9.0" as text
        {"1.10.0", "1.9.0", UpdateInstaller::Outcome::upToDate},
        {"1.0.0", "1.0", UpdateInstaller::Outcome::upToDate},
        {"2.0.0", "1.5.0", UpdateInstaller::Outcome::upToDate},
        {"1.0.0", "1.1.0\n", UpdateInstaller::Outcome::failed},
        {"1.0.0", "latest", UpdateInstaller::Outcome::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.app << " -> " << c.latest);
        reset();
        AppConstants::APP_VERSION = QString::fromLatin1(c.app);
        AppConstants::LATEST_VERSION = QString::fromLatin1(c.latest);
        EXPECT_EQ(run(), c.outcome);
        EXPECT_EQ(installerRan(), c.outcome == UpdateInstaller::Outcome::installed);
        EXPECT_EQ(server.requestCount() > 0, c.outcome == UpdateInstaller::Outcome::installed);
        EXPECT_EQ(UtilRepository::lastToastText(),
                  c.outcome == UpdateInstaller::Outcome::upToDate ? UtilRepository::kLatestToast
                  : c.outcome == UpdateInstaller::Outcome::installed
                      ? UtilRepository::kRestartToast
                      : UtilRepository::kFailedToast);
    }
}

// The toasts speak the interface language; a start from the stored copy knows no latest version,
// and the tile then reports the failure in that language too.
TEST_F(UpdaterTest, ToastsAreInTheInterfaceLanguage) {
    for (const char* code : {"de", "ar"}) {
        SCOPED_TRACE(code);
        localization.setLanguageCode(QString::fromLatin1(code));
        const AppLocalizations& l = localization.current();
        ASSERT_NE(l.update_failed(), UtilRepository::kFailedToast);
        reset();
        AppConstants::LATEST_VERSION = AppConstants::APP_VERSION;
        EXPECT_EQ(run(), UpdateInstaller::Outcome::upToDate);
        EXPECT_EQ(UtilRepository::lastToastText(), l.update_latest());
        reset();
        AppConstants::LATEST_VERSION = QString();
        EXPECT_EQ(run(), UpdateInstaller::Outcome::failed);
        EXPECT_EQ(UtilRepository::lastToastText(), l.update_failed());
        reset();
        EXPECT_EQ(run(), UpdateInstaller::Outcome::installed);
        EXPECT_EQ(UtilRepository::lastToastText(), l.update_restart());
    }
    localization.setLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(localization.current().update_failed(), UtilRepository::kFailedToast);
    EXPECT_EQ(localization.current().update_latest(), UtilRepository::kLatestToast);
    EXPECT_EQ(localization.current().update_restart(), UtilRepository::kRestartToast);
}

TEST_F(UpdaterTest, FailuresShowTheFailureToastAndRunNothing) {
    TestKey otherKey;
    struct Case {
        const char* name;
        std::function<void(UpdaterTest&)> arrange;
        bool fetches;
    } cases[] = {
        {"signature of other bytes",
         [](UpdaterTest& t) { t.signature = t.key.sign("something else"); }, true},
        {"signature by another key",
         [&](UpdaterTest& t) { t.signature = otherKey.sign(t.installer); }, true},
        {"signature cut short", [](UpdaterTest& t) { t.signature.chop(1); }, true},
        {"missing signature",
         [](UpdaterTest& t) {
             t.server.route(QStringLiteral("/node-static/windows.exe.sig"),
                            [](const HttpRequest&) { return HttpResponse::notFound(); });
         },
         true},
        {"missing installer",
         [](UpdaterTest& t) {
             t.server.route(QStringLiteral("/node-static/windows.exe"),
                            [](const HttpRequest&) { return HttpResponse::notFound(); });
         },
         true},
        {"installer exits with 3",
         [](UpdaterTest& t) {
             t.installer = script(3);
             t.signature = t.key.sign(t.installer);
         },
         true},
        {"version that is not a file name",
         [](UpdaterTest&) { AppConstants::LATEST_VERSION = QStringLiteral("1.2/../../x"); }, false},
        {"no public key",
         [](UpdaterTest& t) {
             auto s = t.util->installer().settings();
             s.publicKey.clear();
             t.util->installer().setSettings(s);
         },
         true},
        {"installer over the size cap",
         [](UpdaterTest& t) {
             auto s = t.util->installer().settings();
             s.maxInstallerBytes = t.installer.size() - 1;
             t.util->installer().setSettings(s);
         },
         true},
        // Large enough to arrive in many reads, so the cap fires while the body is being read.
        {"installer announced over the cap",
         [](UpdaterTest& t) {
             t.installer = QByteArray(8 << 20, 'x');
             t.server.route(QStringLiteral("/node-static/windows.exe"), [&t](const HttpRequest&) {
                 return HttpResponse::text(t.installer, "application/octet-stream");
             });
             auto s = t.util->installer().settings();
             s.maxInstallerBytes = 1 << 20;
             t.util->installer().setSettings(s);
         },
         true},
        {"chunked installer past the cap",
         [](UpdaterTest& t) {
             t.installer = QByteArray(8 << 20, 'x');
             t.server.route(QStringLiteral("/node-static/windows.exe"), [&t](const HttpRequest&) {
                 HttpResponse chunked = HttpResponse::text(t.installer, "application/octet-stream");
                 chunked.chunked = true;
                 return chunked;
             });
             auto s = t.util->installer().settings();
             s.maxInstallerBytes = 1 << 20;
             t.util->installer().setSettings(s);
         },
         true},
        {"signature over the size cap",
         [](UpdaterTest& t) {
             t.signature =
                 QByteArray(UpdateInstaller::kMaxSignatureBytes + 1, ' ') + t.signature.toBase64();
         },
         true},
        // One byte every 20 ms: never silent, and hours from done.
        {"installer that trickles under the rate floor",
         [](UpdaterTest& t) {
             t.installer = QByteArray(1 << 20, 'x');
             t.server.route(QStringLiteral("/node-static/windows.exe"), [&t](const HttpRequest&) {
                 return HttpResponse::trickled(
                     HttpResponse::text(t.installer, "application/octet-stream"), 20);
             });
             auto s = t.util->installer().settings();
             s.rateWindow = std::chrono::milliseconds(500);
             t.util->installer().setSettings(s);
         },
         true},
        // Fast enough for the floor, too slow for the deadline its announced size gives it.
        {"installer past its deadline",
         [](UpdaterTest& t) {
             t.installer = QByteArray(1 << 20, 'x');
             t.server.route(QStringLiteral("/node-static/windows.exe"), [&t](const HttpRequest&) {
                 return HttpResponse::trickled(
                     HttpResponse::text(t.installer, "application/octet-stream"), 1);
             });
             auto s = t.util->installer().settings();
             s.minimumRate = 1;
             s.deadline = std::chrono::milliseconds(300);
             s.deadlineRate = 1 << 20;  // a second for the whole MiB
             t.util->installer().setSettings(s);
         },
         true},
        // No length announced: the size cap at the deadline's rate would allow hours; the
        // download's own limit ends it (here 400 ms, five minutes in the app).
        {"installer without a length past its deadline",
         [](UpdaterTest& t) {
             t.installer = QByteArray(1 << 20, 'x');
             t.server.route(QStringLiteral("/node-static/windows.exe"), [&t](const HttpRequest&) {
                 HttpResponse chunked = HttpResponse::trickled(
                     HttpResponse::text(t.installer, "application/octet-stream"), 1);
                 chunked.chunked = true;
                 return chunked;
             });
             auto s = t.util->installer().settings();
             s.minimumRate = 1;
             s.deadlineWithoutLength = std::chrono::milliseconds(400);
             t.util->installer().setSettings(s);
         },
         true},
        {"server that never answers",
         [](UpdaterTest& t) {
             t.server.route(QStringLiteral("/node-static/windows.exe"),
                            [](const HttpRequest&) { return HttpResponse::hang(); });
             auto s = t.util->installer().settings();
             s.timeout = std::chrono::milliseconds(300);
             t.util->installer().setSettings(s);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.arrange(*this);
        EXPECT_EQ(run(), UpdateInstaller::Outcome::failed);
        EXPECT_EQ(UtilRepository::lastToastText(), UtilRepository::kFailedToast);
        EXPECT_TRUE(exits.isEmpty());
        EXPECT_EQ(server.requestCount() > 0, c.fetches);
        const bool ranScript = QByteArrayView(c.name) == "installer exits with 3";
        EXPECT_EQ(installerRan(), ranScript);
        EXPECT_TRUE(folderRemoved());
    }
}

// Anonymous resident memory of the process (not the file pages it maps), in bytes.
qint64 anonymousResident() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return (fields.value(1).toLongLong() - fields.value(2).toLongLong()) * ::sysconf(_SC_PAGESIZE);
}

// The check of a 500 MiB installer once read the whole file into memory (+517 MB resident). It
// now reads the file's pages as it goes: the process's own memory stays where it was.
TEST(UpdateInstallerTest, ALargeInstallerIsCheckedWithoutCopyingItIntoMemory) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("installer.exe"));
    constexpr qint64 kSize = qint64(500) << 20;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        ASSERT_TRUE(file.resize(kSize));  // the rest is a hole: made at once, taking no disk
    }
    TestKey key;
    QByteArray signature;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        uchar* mapped = file.map(0, kSize);
        ASSERT_NE(mapped, nullptr);
        signature = key.sign(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), kSize));
        file.unmap(mapped);
    }

    const qint64 before = anonymousResident();
    // Sampled until the check has ended: the watcher waits for that end, taking a sample each
    // time the short wait passes without it.
    std::mutex m;
    std::condition_variable ended;
    bool checking = true;
    std::atomic<qint64> highest{before};
    std::thread watcher([&] {
        std::unique_lock lock(m);
        do
            highest.store(std::max(highest.load(), anonymousResident()));
        while (!ended.wait_for(lock, std::chrono::milliseconds(2), [&] { return !checking; }));
    });
    const bool verified = UpdateInstaller::verifyFileSignature(path, signature, key.publicKey());
    {
        std::lock_guard lock(m);
        checking = false;
    }
    ended.notify_one();
    watcher.join();
    EXPECT_TRUE(verified);
    // A copy would take the whole 500 MB; the check's own buffers and the sanitizer's quarantine
    // stay far below it.
    EXPECT_LT(highest.load() - before, qint64(64) << 20);

    // One byte changed deep inside the file fails the check.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(kSize - 4096));
        file.write("x");
    }
    EXPECT_FALSE(UpdateInstaller::verifyFileSignature(path, signature, key.publicKey()));
    EXPECT_FALSE(UpdateInstaller::verifyFileSignature(dir.filePath(QStringLiteral("absent")),
                                                      signature, key.publicKey()));
}

TEST(UpdateInstallerTest, SignatureCheckRejectsWrongSizes) {
    TestKey key;
    const QByteArray data("payload");
    EXPECT_TRUE(UpdateInstaller::verifySignature(data, key.sign(data), key.publicKey()));
    EXPECT_FALSE(UpdateInstaller::verifySignature(data + "x", key.sign(data), key.publicKey()));
    EXPECT_FALSE(UpdateInstaller::verifySignature(data, key.sign(data).left(63), key.publicKey()));
    EXPECT_FALSE(UpdateInstaller::verifySignature(data, key.sign(data), key.publicKey().left(31)));
    for (const char* v : {"1.2.3", "2024-1", "v2"})
        EXPECT_TRUE(UpdateInstaller::isSafeVersion(QString::fromLatin1(v))) << v;
    for (const char* v : {"", "1 2", "1/2", "..\\x", "1;rm", "1.2\n", "1.2\n/../x"})
        EXPECT_FALSE(UpdateInstaller::isSafeVersion(QString::fromLatin1(v))) << v;
}

}  // namespace
}  // namespace vexaro

// Freed memory is overwritten, so a use after free inside the (uninstrumented) toolkit crashes
// the test instead of passing unseen.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "max_free_fill_size=65536:free_fill_byte=190";
}
#endif

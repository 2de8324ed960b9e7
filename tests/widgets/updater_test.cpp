// The updater against the loopback server: versions, a signed installer that runs, and every
// failure that must run nothing.

#include "widgets_fixture.h"

#include "loopback_http_server.h"
#include "repositories/util/update_installer.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <memory>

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
        server.route(QStringLiteral("/node-static/windows.exe"),
                     [this](const HttpRequest&) { return HttpResponse::text(installer, "application/octet-stream"); });
        server.route(QStringLiteral("/node-static/windows.exe.sig"),
                     [this](const HttpRequest&) { return HttpResponse::text(signature, "application/octet-stream"); });
        signature = key.sign(installer);
        UpdateInstaller& updater = util->installer();
        updater.setSettings({QUrl(server.baseUrl()), key.publicKey(), QUrl(QStringLiteral("http://127.0.0.1:1/store"))});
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

    static QByteArray script(int exitCode) {
        return "#!/bin/sh\necho ran > \"$VEXARO_UPDATER_MARKER\"\nexit " + QByteArray::number(exitCode) + "\n";
    }

    std::optional<UpdateInstaller::Outcome> run() {
        return testing::runTask(util->installer().run(window.get()), std::chrono::seconds(20));
    }

    bool installerRan() const { return QFileInfo::exists(marker); }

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
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(UtilRepository::lastToastText(), UtilRepository::kRestartToast);
    const QFileInfo file(util->installer().lastInstallerPath());
    EXPECT_EQ(file.fileName(), QStringLiteral("Vexaro Desk v1.1.0.exe"));
    EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                               QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(file.isExecutable());
    EXPECT_EQ(topDialog(), nullptr);  // the busy dialog is closed
}

TEST_F(UpdaterTest, FailuresShowTheFailureToastAndRunNothing) {
    TestKey otherKey;
    struct Case {
        const char* name;
        std::function<void(UpdaterTest&)> arrange;
        bool fetches;
    } cases[] = {
        {"signature of other bytes", [](UpdaterTest& t) { t.signature = t.key.sign("something else"); }, true},
        {"signature by another key", [&](UpdaterTest& t) { t.signature = otherKey.sign(t.installer); }, true},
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
        {"no public key", [](UpdaterTest& t) {
             auto s = t.util->installer().settings();
             s.publicKey.clear();
             t.util->installer().setSettings(s);
         }, true},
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
        if (!ranScript && !util->installer().lastInstallerPath().isEmpty()) {
            EXPECT_FALSE(QFileInfo(util->installer().lastInstallerPath()).isExecutable());
        }
    }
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
    for (const char* v : {"", "1 2", "1/2", "..\\x", "1;rm"})
        EXPECT_FALSE(UpdateInstaller::isSafeVersion(QString::fromLatin1(v))) << v;
}

}  // namespace
}  // namespace vexaro

/*
 * Tests how the device identifier is found. wiredMacAddress reads fake sysfs-style net folders
 * built in a temporary directory. DeviceIdentity runs against a real storage repository, and the
 * tests check which source wins: a stored "device-mac" value, then a wired address or the
 * machine-id file, then a random id that is made once and kept. Each run leaves its result in
 * AppConstants::DEVICE_ID.
 */
#include "repositories/device/device_identity.h"

#include "arka/arka.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/app_constants.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace vexaro {
namespace {

// One interface folder in the fake net tree; each field becomes the file or subfolder named in its
// comment.
struct Interface {
    const char* name;
    int type;         // /type
    int index;        // /ifindex
    const char* mac;  // /address
    bool device;      // backed by hardware (/device exists)
    bool wireless;    // /wireless exists
};

// ASSERT_TRUE in a void helper returns only from this helper, so a failed open skips the write
// while the calling test goes on.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

// Writes each value with a trailing newline, as sysfs gives them, and returns the root to pass as
// the net source; the temporary dir must outlive the use of that path.
QString makeNet(const QTemporaryDir& dir, const std::vector<Interface>& interfaces) {
    const QString root = dir.filePath("net");
    QDir().mkpath(root);
    for (const Interface& i : interfaces) {
        const QString d = root + "/" + i.name;
        QDir().mkpath(d);
        writeFile(d + "/type", QByteArray::number(i.type) + "\n");
        writeFile(d + "/ifindex", QByteArray::number(i.index) + "\n");
        writeFile(d + "/address", QByteArray(i.mac) + "\n");
        if (i.device)
            QDir().mkpath(d + "/device");
        if (i.wireless)
            QDir().mkpath(d + "/wireless");
    }
    return root;
}

TEST(DeviceIdentity, WiredMacAddressCases) {
    const struct {
        const char* name;
        std::vector<Interface> interfaces;
        const char* expected;
    } cases[] = {
        {"first wired by interface index, upper case",
         {{"lo", 772, 1, "00:00:00:00:00:00", false, false},
          {"enp3s0", 1, 3, "00:1a:2b:3c:4d:5f", true, false},
          {"eno1", 1, 2, "00:1a:2b:3c:4d:5e", true, false}},
         "00:1A:2B:3C:4D:5E"},
        {"wireless, virtual and zero addresses do not count",
         {{"wlp2s0", 1, 2, "aa:bb:cc:dd:ee:01", true, true},
          {"docker0", 1, 3, "02:42:ac:11:00:02", false, false},
          {"eth9", 1, 4, "00:00:00:00:00:00", true, false},
          {"eth1", 1, 5, "de:ad:be:ef:00:01", true, false}},
         "DE:AD:BE:EF:00:01"},
        {"no wired interface", {{"wlan0", 1, 2, "aa:bb:cc:dd:ee:01", true, true}}, ""},
        {"unreadable address", {{"eth0", 1, 2, "not-a-mac", true, false}}, ""},
    };
    // Each case gets its own temporary dir so one case's interfaces cannot leak into the next. In
    // the first case, lo (type 772, no device) is skipped, and eno1 beats enp3s0 by its lower
    // index 2, so its address comes back upper-cased.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        EXPECT_EQ(wiredMacAddress(makeNet(dir, c.interfaces)), QString::fromLatin1(c.expected));
    }
    // A missing net folder gives an empty string rather than a failure.
    EXPECT_EQ(wiredMacAddress("/nonexistent/net"), QString());
}

class DeviceIdTest : public ::testing::Test {
protected:
    // DEVICE_ID is cleared so a value left by an earlier test cannot pass for this run's result.
    void SetUp() override {
        m_protector = std::make_unique<DataProtector>(m_dir.filePath("key"));
        m_storage = std::make_unique<StorageRepository>(m_engine, *m_protector);
        ASSERT_TRUE(m_storage->initCoreStorage(nullptr, m_dir.filePath("data")));
        AppConstants::DEVICE_ID.clear();
    }
    // Closes the engine's boxes before the members go and m_dir removes the folder.
    void TearDown() override { m_engine.closeAll(); }

    // Each call builds a fresh DeviceIdentity, so repeated runs share only the storage; an empty
    // RandomId leaves DeviceIdentity to its default generator.
    QString run(DeviceIdentitySources sources, DeviceIdentity::RandomId random = {}) {
        DeviceIdentity identity(*m_storage, std::move(sources), std::move(random));
        EXPECT_EQ(testing::runTask(identity.getDeviceId()), std::optional<bool>(true));
        return AppConstants::DEVICE_ID;
    }

    QTemporaryDir m_dir;
    arka::ArkaImpl m_engine;
    std::unique_ptr<DataProtector> m_protector;
    std::unique_ptr<StorageRepository> m_storage;
};

TEST_F(DeviceIdTest, FallsBackToMachineIdWithoutBraces) {
    // The braces and the newline must both be stripped from the stored and returned id.
    writeFile(m_dir.filePath("machine-id"), "{4c4c4544-0042-3510-8052-b3c04f4e3732}\n");
    const QString id = run({m_dir.filePath("no-net"), m_dir.filePath("machine-id")});
    EXPECT_EQ(id, "4c4c4544-0042-3510-8052-b3c04f4e3732");
    EXPECT_EQ(m_storage->getCoreData("device-mac"), id);
}

TEST_F(DeviceIdTest, StoredIdentifierWinsOverTheHardware) {
    QTemporaryDir net;
    const QString root = makeNet(net, {{"eth0", 1, 2, "00:11:22:33:44:55", true, false}});
    // The stored value wins even though a readable wired interface is present.
    m_storage->saveCoreData("device-mac", "AA:AA:AA:AA:AA:AA");
    EXPECT_EQ(run({root, m_dir.filePath("none")}), "AA:AA:AA:AA:AA:AA");
}

TEST_F(DeviceIdTest, WithNeitherSourceARandomIdIsMadeOnceAndKept) {
    int made = 0;
    auto random = [&made] {
        ++made;
        return QStringLiteral("random-%1").arg(made);
    };
    const DeviceIdentitySources nothing{m_dir.filePath("no-net"), m_dir.filePath("no-machine-id")};
    EXPECT_EQ(run(nothing, random), "random-1");
    // The second run finds "random-1" stored, so the generator is not called again.
    EXPECT_EQ(run(nothing, random), "random-1");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(m_storage->getCoreData("device-mac"), "random-1");

    // The default generator gives a non-empty identifier too.
    m_storage->saveCoreData("device-mac", "");
    // After the stored value is emptied, this run goes on to the default generator.
    EXPECT_FALSE(run(nothing).isEmpty());
}

}  // namespace
}  // namespace vexaro

/*
 * Runs DisplayWakeLock against a private dbus-daemon on which FakeScreenSaver answers the
 * org.freedesktop.ScreenSaver interface and records each Inhibit and UnInhibit it receives. SetUp
 * starts the daemon and reads its address from the first line it prints. Each test gives the lock
 * a connection named "client" and, when the service should be present, registers FakeScreenSaver
 * through serve() on a connection named "service". TearDown drops both names before killing the
 * daemon. Every check compares the recorded call list, so the cookie the service handed out must
 * come back in the UnInhibit entry.
 */
#include "media/display_wake_lock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

using namespace std::chrono_literals;
using vexaro::media::DisplayWakeLock;
using vexaro::testing::spin;
using vexaro::testing::waitUntil;

namespace {

// The desktop's screensaver-inhibit service, as a stand-in on a private bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;
    // Inhibit pre-increments before returning, so the first cookie handed out is 42; every test
    // expects that number in "UnInhibit 42".
    quint32 next = 41;

public slots:
    uint Inhibit(const QString& app, const QString& reason) {
        Q_UNUSED(app);
        Q_UNUSED(reason);
        calls << QStringLiteral("Inhibit");
        return ++next;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

class WakeLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // --print-address makes the daemon write its listening address as one line on stdout,
        // which SetUp reads; --nofork keeps it as this QProcess's own child, so kill() in TearDown
        // ends it.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return daemon.canReadLine(); }, 5s));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    void TearDown() override {
        // Named connections stay in Qt's connection registry until they are dropped by name, so
        // both are dropped here while the daemon still runs.
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("client");
        daemon.kill();
        daemon.waitForFinished();
    }
    QDBusConnection serve(FakeScreenSaver& fake) {
        QDBusConnection bus = QDBusConnection::connectToBus(address, "service");
        // ExportAllSlots makes the public slots Inhibit and UnInhibit callable as D-Bus methods at
        // this path; the well-known name is registered after the object, so a caller that finds
        // the name also finds the object.
        EXPECT_TRUE(bus.registerObject("/org/freedesktop/ScreenSaver", &fake,
                                       QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));
        return bus;
    }
    QProcess daemon;
    QString address;
};

TEST_F(WakeLockTest, InhibitsWhileHeldAndReleasesItsCookie) {
    FakeScreenSaver fake;
    serve(fake);
    DisplayWakeLock lock(QDBusConnection::connectToBus(address, "client"));
    lock.acquire();
    lock.acquire();  // held once
    ASSERT_TRUE(waitUntil([&] { return fake.calls.size() == 1; }));
    // Leaves time for a second Inhibit to arrive, so the exact two-entry list below would catch a
    // lock that inhibited twice for two acquires.
    spin(100);
    lock.release();
    ASSERT_TRUE(waitUntil([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls, QStringList({"Inhibit", "UnInhibit 42"}));
}

TEST_F(WakeLockTest, ReleaseBeforeTheAnswerStillUninhibits) {
    FakeScreenSaver fake;
    serve(fake);
    DisplayWakeLock lock(QDBusConnection::connectToBus(address, "client"));
    lock.acquire();
    // release follows acquire at once; the expected list still ends in UnInhibit with cookie 42,
    // so the cookie from the late reply must not be lost.
    lock.release();
    ASSERT_TRUE(waitUntil([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls, QStringList({"Inhibit", "UnInhibit 42"}));
}

TEST_F(WakeLockTest, WithoutTheServiceNothingHappens) {
    DisplayWakeLock lock(QDBusConnection::connectToBus(address, "client"));
    lock.acquire();
    spin(200);
    lock.release();
    // A bus address with no socket behind it: acquire and release must both return, and held()
    // must report false afterwards.
    DisplayWakeLock noBus(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nobus"));
    noBus.acquire();
    noBus.release();
    EXPECT_FALSE(noBus.held());
}

}  // namespace

#include "wake_lock_test.moc"

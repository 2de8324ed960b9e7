/*
 * Holds a screensaver inhibition over D-Bus while wanted. It keeps the caller's intent (m_wanted)
 * apart from the service's answer (m_pending, m_cookie). acquire sends Inhibit without waiting,
 * and the reply handler stores the returned cookie. release sends UnInhibit for a cookie it holds,
 * and a cookie that arrives after release is handed back at once.
 */
#include "media/display_wake_lock.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vexaro::media {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

void sendUnInhibit(QDBusConnection& bus, quint32 cookie) {
    QDBusMessage msg =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    msg << cookie;
    bus.asyncCall(msg);
}

}  // namespace

QDBusConnection DisplayWakeLock::desktopBus() {
    // Checked first so no bus daemon gets started; the named connection is never opened, so
    // isConnected() stays false and acquire records intent but sends nothing.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QDBusConnection(QStringLiteral("vexaro-no-session-bus"));
    return QDBusConnection::sessionBus();
}

DisplayWakeLock::DisplayWakeLock(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

DisplayWakeLock::~DisplayWakeLock() { release(); }

void DisplayWakeLock::acquire() {
    if (m_wanted)
        return;
    m_wanted = true;
    // While a request is in flight or a cookie is held, only intent is recorded; the pending
    // reply's handler reads m_wanted to settle which state wins.
    if (m_pending || m_cookie != 0 || !m_bus.isConnected())
        return;
    QDBusMessage msg =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    msg << QCoreApplication::applicationName() << QStringLiteral("Playing video");
    m_pending = true;
    // The watcher is a child of this, so destroying the lock also drops the reply handler.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(msg), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_pending = false;
        QDBusPendingReply<quint32> reply = *w;
        if (reply.isError())
            return;  // no screensaver service: nothing to hold
        m_cookie = reply.value();
        // E.g. acquire, then release before the reply: release saw cookie 0 and sent nothing, so
        // the cookie arriving here is returned immediately.
        if (!m_wanted) {
            // Released while the request was on its way.
            sendUnInhibit(m_bus, m_cookie);
            m_cookie = 0;
        }
    });
}

void DisplayWakeLock::release() {
    if (!m_wanted)
        return;
    m_wanted = false;
    if (m_cookie != 0) {
        sendUnInhibit(m_bus, m_cookie);
        m_cookie = 0;
    }
}

}  // namespace vexaro::media

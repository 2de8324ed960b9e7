#pragma once

// Keeps the display awake while video plays, through the desktop's screensaver-inhibit service
// (org.freedesktop.ScreenSaver). Without that service it does nothing.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace vexaro::media {

class DisplayWakeLock : public QObject {
    Q_OBJECT

public:
    explicit DisplayWakeLock(QDBusConnection bus = desktopBus(), QObject* parent = nullptr);

    // The session bus when the desktop announces one (DBUS_SESSION_BUS_ADDRESS), else a
    // connection to nothing: asking for the session bus without that address would make the
    // D-Bus library start a bus daemon of its own.
    static QDBusConnection desktopBus();
    ~DisplayWakeLock() override;

    // Idempotent; the calls go out without waiting for the service.
    void acquire();
    void release();
    bool held() const { return m_wanted; }

private:
    QDBusConnection m_bus;
    bool m_wanted = false;
    quint32 m_cookie = 0;  // 0 while the service has not answered
    bool m_pending = false;
};

}  // namespace vexaro::media

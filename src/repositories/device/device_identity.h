#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace vexaro {

class StorageRepository;

// Where the device identifier is read from. Tests point these at a folder of their own.
struct DeviceIdentitySources {
    QString sysClassNet = QStringLiteral("/sys/class/net");
    QString machineIdFile = QStringLiteral("/etc/machine-id");
};

// The MAC address of the first wired Ethernet interface (lowest interface index) in upper-case,
// ":"-separated form ("00:1A:2B:3C:4D:5E"); "" when there is none. Wireless, loopback and
// virtual interfaces (no backing device: bridges, veth, tunnels) do not count, nor an all-zero
// address. Reads files only; no command is run.
QString wiredMacAddress(const QString& sysClassNet);

// The machine identifier from `file`, trimmed, without "{" and "}"; "" when unreadable.
QString machineId(const QString& file);

// The device identifier of the start-up run. Once found it is stored as core "device-mac" and
// used from then on, so it never changes while the store keeps it.
class DeviceIdentity {
public:
    using RandomId = std::function<QString()>;

    // `storage` must outlive this object.
    explicit DeviceIdentity(StorageRepository& storage, DeviceIdentitySources sources = {},
                            RandomId randomId = {});

    // Sets DEVICE_ID: the stored "device-mac"; else the wired MAC address; else the machine id;
    // else a random identifier, so start-up never waits on a device that shows neither. Always
    // answers true.
    QCoro::Task<bool> getDeviceId();

    // The identifier as the steps above find it, without reading or writing the store.
    QString findDeviceId() const;

private:
    StorageRepository& m_storage;
    DeviceIdentitySources m_sources;
    RandomId m_randomId;
};

}  // namespace vexaro

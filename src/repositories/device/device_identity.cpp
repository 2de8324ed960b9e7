/*
 * Finds a device identifier and stores it. It tries a wired Ethernet MAC address read from the
 * sysfs directory, then the machine id file with its braces stripped, then a random id.
 * getDeviceId returns any stored value first, so the id chosen on the first run is kept. Every
 * path sets AppConstants::DEVICE_ID.
 */
#include "repositories/device/device_identity.h"

#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/app_constants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <vector>

namespace vexaro {

namespace {

// ARPHRD_ETHER in /sys/class/net/<if>/type.
constexpr int kEtherType = 1;

QString readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 4096 bytes and trims them. A file that cannot be opened gives an empty string,
    // which callers treat as absent.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

}  // namespace

QString wiredMacAddress(const QString& sysClassNet) {
    static const QRegularExpression macForm(QStringLiteral("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
    struct Candidate {
        int index;
        QString name;
        QString address;
    };
    std::vector<Candidate> found;
    const QDir root(sysClassNet);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString dir = root.filePath(name);
        bool typeOk = false;
        // A missing or non-numeric type file fails toInt, so its interface is skipped.
        if (readSmallFile(dir + QStringLiteral("/type")).toInt(&typeOk) != kEtherType || !typeOk)
            continue;
        // An interface with a wireless or phy80211 entry is left out even when its type is 1.
        if (QFileInfo::exists(dir + QStringLiteral("/wireless")) ||
            QFileInfo::exists(dir + QStringLiteral("/phy80211")))
            continue;
        if (!QFileInfo::exists(dir + QStringLiteral("/device")))
            continue;
        const QString address = readSmallFile(dir + QStringLiteral("/address")).toUpper();
        // Uppercased before matching. An all-zero address is refused.
        if (!macForm.match(address).hasMatch() || address == QStringLiteral("00:00:00:00:00:00"))
            continue;
        bool indexOk = false;
        int index = readSmallFile(dir + QStringLiteral("/ifindex")).toInt(&indexOk);
        // An unreadable index sorts last instead of dropping the interface.
        if (!indexOk)
            index = std::numeric_limits<int>::max();
        found.push_back({index, name, address});
    }
    if (found.empty())
        return {};
    // The lowest ifindex wins, and ties go to the smaller name, so the result does not depend on
    // directory order. For example, an interface at index 3 beats one at index 5.
    const auto first =
        std::min_element(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
            return a.index != b.index ? a.index < b.index : a.name < b.name;
        });
    return first->address;
}

QString machineId(const QString& file) {
    QString id = readSmallFile(file);
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id.trimmed();
}

DeviceIdentity::DeviceIdentity(StorageRepository& storage, DeviceIdentitySources sources,
                               RandomId randomId)
    : m_storage(storage), m_sources(std::move(sources)), m_randomId(std::move(randomId)) {
    if (!m_randomId)
        m_randomId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
}

QString DeviceIdentity::findDeviceId() const {
    QString id = wiredMacAddress(m_sources.sysClassNet);
    if (id.isEmpty())
        id = machineId(m_sources.machineIdFile);
    return id;
}

QCoro::Task<bool> DeviceIdentity::getDeviceId() {
    const QString stored = m_storage.getCoreData(QLatin1String(storage_keys::kDeviceMac));
    if (!stored.isEmpty()) {
        AppConstants::DEVICE_ID = stored;
        co_return true;
    }
    QString id = findDeviceId();
    // The random id is saved below, so later runs read the same value back.
    if (id.isEmpty())
        id = m_randomId();
    AppConstants::DEVICE_ID = id;
    m_storage.saveCoreData(QLatin1String(storage_keys::kDeviceMac), id);
    co_return true;
}

}  // namespace vexaro

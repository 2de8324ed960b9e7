/*
 * Wraps QNetworkDiskCache so that no entry is kept under its real address and the cache folder
 * stays readable by its owner alone. Each override passes the caller's URL through storedUrl
 * before calling the base class, so reads, writes and removals all agree on the same hashed key.
 * Only metaData maps the other way, putting the caller's URL back on a hit. The constructor makes
 * the folder, sets its mode, and walks whatever an earlier run left there to set the same modes.
 */
#include "shared/widgets/private_disk_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace vexaro {

namespace {

// Owner read, write and search only (0700); kFileMode below is owner read and write (0600).
constexpr QFileDevice::Permissions kFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Copies the metadata and swaps only its URL for the hashed one; headers, dates and attributes
// pass through as given.
QNetworkCacheMetaData stored(QNetworkCacheMetaData metaData) {
    metaData.setUrl(PrivateDiskCache::storedUrl(metaData.url()));
    return metaData;
}

}  // namespace

PrivateDiskCache::PrivateDiskCache(const QString& directory, QObject* parent)
    : QNetworkDiskCache(parent) {
    // The folder is made first so that setPermissions also applies when it already existed with a
    // looser mode.
    QDir().mkpath(directory);
    QFile::setPermissions(directory, kFolderMode);
    // The cache lays out its folders here; the "prepared" one it would make later is made now.
    setCacheDirectory(directory);
    QDir(directory).mkpath(QStringLiteral("prepared"));
    // Hidden and system entries are included, so that every file an earlier run left behind gets
    // the private mode.
    QDirIterator it(directory,
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        // Symbolic links are skipped, so the mode change does not reach whatever they point to.
        if (!entry.isSymLink())
            QFile::setPermissions(entry.filePath(), entry.isDir() ? kFolderMode : kFileMode);
    }
}

// Hashes the encoded form, so the same URL always gives the same key: "vexaro-cache:" followed by
// the 64 hex digits of the SHA-256 digest.
QUrl PrivateDiskCache::storedUrl(const QUrl& url) {
    const QByteArray hash =
        QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return QUrl(QStringLiteral("vexaro-cache:") + QString::fromLatin1(hash));
}

QNetworkCacheMetaData PrivateDiskCache::metaData(const QUrl& url) {
    // A hit gets the caller's own URL back, so it matches the request it answers; a miss returns
    // the invalid metadata unchanged.
    QNetworkCacheMetaData found = QNetworkDiskCache::metaData(storedUrl(url));
    if (found.isValid())
        found.setUrl(url);
    return found;
}

void PrivateDiskCache::updateMetaData(const QNetworkCacheMetaData& metaData) {
    QNetworkDiskCache::updateMetaData(stored(metaData));
}

QIODevice* PrivateDiskCache::data(const QUrl& url) {
    return QNetworkDiskCache::data(storedUrl(url));
}

bool PrivateDiskCache::remove(const QUrl& url) { return QNetworkDiskCache::remove(storedUrl(url)); }

QIODevice* PrivateDiskCache::prepare(const QNetworkCacheMetaData& metaData) {
    return QNetworkDiskCache::prepare(stored(metaData));
}

}  // namespace vexaro

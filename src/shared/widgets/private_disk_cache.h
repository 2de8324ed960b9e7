#pragma once

#include <QNetworkDiskCache>

namespace vexaro {

// A disk cache of pictures for the user alone: its folders are 0700 and its files 0600, and no
// entry keeps its address in clear (each is stored under a hash of it).
class PrivateDiskCache : public QNetworkDiskCache {
    Q_OBJECT

public:
    // `directory` is made (0700) when missing; what an older run left there is made private too.
    PrivateDiskCache(const QString& directory, QObject* parent = nullptr);

    // The address an entry is stored under.
    static QUrl storedUrl(const QUrl& url);

    QNetworkCacheMetaData metaData(const QUrl& url) override;
    void updateMetaData(const QNetworkCacheMetaData& metaData) override;
    QIODevice* data(const QUrl& url) override;
    bool remove(const QUrl& url) override;
    QIODevice* prepare(const QNetworkCacheMetaData& metaData) override;
};

}  // namespace vexaro

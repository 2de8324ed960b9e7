#pragma once

// A stream or file to play, with the HTTP header fields its requests carry.

#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace vexaro::media {

using HeaderMap = QList<std::pair<QString, QString>>;  // in the order given

class MediaItem {
public:
    MediaItem() = default;
    // Without headers, an item for an address that is already registered takes its headers over.
    explicit MediaItem(const QString& address);
    MediaItem(const QString& address, const HeaderMap& headers);

    const QString& address() const { return m_address; }
    // The headers registered for this item's address.
    HeaderMap headers() const;

    bool operator==(const MediaItem& other) const { return m_address == other.m_address; }

    // A local path or "file:" URI becomes the path; every other address stays as given.
    static QString normalize(const QString& address);
    // True for addresses read over the network (any scheme but "file").
    static bool isNetworkAddress(const QString& address);
    // Headers registered for a normalised address, or nothing while no item of it is alive.
    static HeaderMap registeredHeaders(const QString& address);
    // CR, LF and NUL removed so a value (or name) cannot start a header line of its own.
    static QString sanitizeHeaderText(const QString& text);

    struct Entry;  // registry record, private to media_item.cpp

private:
    QString m_address;
    std::shared_ptr<Entry> m_entry;
};

}  // namespace vexaro::media

/*
 * Maps each normalised address to one shared Entry of headers, through a process-wide registry of
 * weak pointers under a mutex. Items of the same address share that Entry, so headers set through
 * one are seen by all and by registeredHeaders. The entry's deleter clears its registry slot when
 * the last item goes.
 */
#include "media/media_item.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <mutex>

namespace vexaro::media {

struct MediaItem::Entry {
    QString address;
    HeaderMap headers;
};

namespace {

// Normalised address → headers, alive while some MediaItem of that address is. Read from the
// engine's event thread during the load hook, hence the lock.
struct Registry {
    std::mutex mutex;
    QHash<QString, std::weak_ptr<MediaItem::Entry>> entries;
};

Registry& registry() {
    // Never freed, so entry deleters running during static destruction still find the registry and
    // its mutex.
    static auto* r = new Registry;
    return *r;
}

}  // namespace

QString MediaItem::normalize(const QString& address) {
    if (address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString local = QUrl(address).toLocalFile();
        if (!local.isEmpty())
            return local;
    }
    if (!address.contains(QLatin1String("://")) && QFileInfo(address).isAbsolute())
        return QFileInfo(address).absoluteFilePath();
    return address;
}

bool MediaItem::isNetworkAddress(const QString& address) {
    const qsizetype sep = address.indexOf(QLatin1String("://"));
    if (sep <= 0)
        return false;
    return address.left(sep).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

QString MediaItem::sanitizeHeaderText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QChar(0))
            out.append(c);
    }
    return out;
}

MediaItem::MediaItem(const QString& address) : m_address(normalize(address)) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto existing = r.entries.value(m_address).lock()) {
        m_entry = std::move(existing);
        return;
    }
    auto* entry = new Entry{m_address, {}};
    m_entry = std::shared_ptr<Entry>(entry, [](Entry* e) {
        Registry& reg = registry();
        {
            std::lock_guard l(reg.mutex);
            auto it = reg.entries.find(e->address);
            // The slot may already hold a newer entry for this address, made after this one
            // expired but before the deleter got the lock; only an expired slot is erased.
            if (it != reg.entries.end() && it->expired())
                reg.entries.erase(it);
        }
        delete e;
    });
    r.entries.insert(m_address, m_entry);
}

MediaItem::MediaItem(const QString& address, const HeaderMap& headers) : MediaItem(address) {
    HeaderMap clean;
    for (const auto& [name, value] : headers)
        clean.append({sanitizeHeaderText(name), sanitizeHeaderText(value)});
    std::lock_guard lock(registry().mutex);
    // Replaces the headers of every live item of this address.
    m_entry->headers = std::move(clean);
}

HeaderMap MediaItem::headers() const {
    if (!m_entry)
        return {};
    std::lock_guard lock(registry().mutex);
    return m_entry->headers;
}

HeaderMap MediaItem::registeredHeaders(const QString& address) {
    Registry& r = registry();
    std::shared_ptr<Entry> entry;  // released after the lock: its deleter takes the lock too
    std::lock_guard lock(r.mutex);
    entry = r.entries.value(address).lock();
    return entry ? entry->headers : HeaderMap{};
}

}  // namespace vexaro::media

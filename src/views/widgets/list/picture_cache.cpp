/*
 * Fetches network pictures on demand and keeps them in a QCache whose costs are counted in KiB.
 * picture() answers from the cache, or puts the address at the front of a queue and calls next().
 * next() starts PictureLoader fetches until `parallel` are running. Each finished fetch either
 * stores its picture and emits loaded(), or marks the address failed, and then calls next() again
 * so a freed slot is used at once. retain() trims the queue and the running fetches to the
 * addresses still wanted.
 */
#include "views/widgets/list/picture_cache.h"

#include "shared/widgets/picture_loader.h"

#include <chrono>

namespace vexaro {

namespace {
// The failed addresses are forgotten past this many, so a long scroll cannot grow them for ever.
constexpr int kFailedLimit = 20000;
}  // namespace

PictureCache::PictureCache(Options options, QObject* parent) : QObject(parent), m_options(options) {
    // The budget becomes a cost in KiB, so the default 48 MiB gives 49152; it is at least 1, so a
    // budget under 1 KiB does not give a zero limit.
    m_pictures.setMaxCost(qsizetype(std::max<qint64>(1, m_options.keptBytes / 1024)));
}

PictureCache::~PictureCache() {
    // The map is emptied before the fetches are deleted, so m_running never holds a pointer that
    // is being deleted.
    const auto running = m_running;
    m_running.clear();
    qDeleteAll(running);
}

QPixmap PictureCache::picture(const QString& url) {
    if (QPixmap* found = m_pictures.object(url))
        return *found;
    // An empty, failed or already running address starts no second fetch.
    if (url.isEmpty() || m_failed.contains(url) || m_running.contains(url))
        return {};
    // An address the loader refuses is marked failed, so it is not checked again on the next
    // paint.
    if (!PictureLoader::fetchable(url)) {
        fail(url);
        return {};
    }
    // The newest rows first: what is on screen now matters more than what scrolled past.
    m_queue.removeOne(url);
    m_queue.prepend(url);
    if (m_queue.size() > m_options.queueLimit)
        m_queue.removeLast();
    next();
    return {};
}

void PictureCache::retain(const QSet<QString>& wanted) {
    // Walking backwards keeps removeAt from shifting indices that are still to be visited.
    for (qsizetype i = m_queue.size() - 1; i >= 0; --i)
        if (!wanted.contains(m_queue[i]))
            m_queue.removeAt(i);
    // A cancelled address is left unfailed, so the picture is fetched again when its row comes back.
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_running.erase(it);
    }
    next();
}

void PictureCache::fail(const QString& url) {
    // At the limit the whole set is cleared rather than trimmed, so every earlier failure may be
    // tried again.
    if (m_failed.size() >= kFailedLimit)
        m_failed.clear();
    m_failed.insert(url);
}

void PictureCache::next() {
    PictureLoader::Limits limits;
    limits.maxBytes = m_options.maxBytes;
    limits.silence = std::chrono::milliseconds(m_options.timeoutMs);
    limits.deadline = std::chrono::milliseconds(m_options.deadlineMs);
    limits.scaleTo = m_options.scaleTo;
    limits.cover = m_options.cover;
    while (m_running.size() < m_options.parallel && !m_queue.isEmpty()) {
        const QString url = m_queue.takeFirst();
        PictureFetch* fetch = PictureLoader::fetch(url, limits, this);
        // A fetch the loader cannot start fails its address, and the loop goes on with the next
        // queued one.
        if (!fetch) {
            fail(url);
            continue;
        }
        m_running.insert(url, fetch);
        connect(fetch, &PictureFetch::finished, this, [this, fetch, url](const QImage& image) {
            fetch->deleteLater();
            const auto found = m_running.find(url);
            // A result whose address is no longer mapped to this same fetch is ignored.
            if (found == m_running.end() || found.value() != fetch)
                return;
            m_running.erase(found);
            if (image.isNull()) {
                fail(url);
            } else {
                auto* picture = new QPixmap(QPixmap::fromImage(image));
                // The cost is an estimate from the pixel count: 240×300 at depth 32 is 288000
                // bytes, which gives a cost of 281.
                const qint64 bytes = qint64(picture->width()) * picture->height() *
                                     std::max(1, picture->depth() / 8);
                m_pictures.insert(url, picture, qsizetype(std::max<qint64>(1, bytes / 1024)));
                emit loaded(url);
            }
            next();
        });
    }
}

}  // namespace vexaro

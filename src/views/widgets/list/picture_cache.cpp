#include "views/widgets/list/picture_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace vexaro {

namespace {
// The failed addresses are forgotten past this many, so a long scroll cannot grow them for ever.
constexpr int kFailedLimit = 20000;
}  // namespace

PictureCache::PictureCache(Options options, QObject* parent)
    : QObject(parent), m_options(options), m_network(new QNetworkAccessManager(this)) {
    m_pictures.setMaxCost(qsizetype(std::max<qint64>(1, m_options.keptBytes / 1024)));
}

PictureCache::~PictureCache() {
    const auto running = m_running;
    m_running.clear();
    for (const QPointer<QNetworkReply>& reply : running)
        if (reply)
            reply->abort();
}

QPixmap PictureCache::picture(const QString& url) {
    if (QPixmap* found = m_pictures.object(url))
        return *found;
    if (url.isEmpty() || m_failed.contains(url) || m_running.contains(url))
        return {};
    const QUrl target(url);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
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
    for (qsizetype i = m_queue.size() - 1; i >= 0; --i)
        if (!wanted.contains(m_queue[i]))
            m_queue.removeAt(i);
    QList<QPointer<QNetworkReply>> cancelled;
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        cancelled << it.value();
        it = m_running.erase(it);
    }
    // The finished handler, run later, finds the address gone and leaves it unfailed,
    // so the picture is fetched again when its row comes back.
    for (const QPointer<QNetworkReply>& reply : cancelled)
        if (reply)
            reply->abort();
    next();
}

void PictureCache::fail(const QString& url) {
    if (m_failed.size() >= kFailedLimit)
        m_failed.clear();
    m_failed.insert(url);
}

void PictureCache::next() {
    while (m_running.size() < m_options.parallel && !m_queue.isEmpty()) {
        const QString url = m_queue.takeFirst();
        QNetworkRequest request{QUrl(url)};
        request.setTransferTimeout(m_options.timeoutMs);
        QNetworkReply* reply = m_network->get(request);
        m_running.insert(url, reply);
        const qint64 cap = m_options.maxBytes;
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
            bool ok = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            if (ok && length > cap)
                reply->abort();
        });
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64) {
            if (received > cap)
                reply->abort();
        });
        // Handled from the event loop, never inside the abort() of a cap or of retain().
        connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
            reply->deleteLater();
            const auto found = m_running.find(url);
            if (found == m_running.end() || found.value() != reply)
                return;  // cancelled by retain()
            m_running.erase(found);
            QPixmap picture;
            if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= m_options.maxBytes)
                picture.loadFromData(reply->readAll());
            if (picture.isNull()) {
                fail(url);
            } else {
                const QSize limit = m_options.scaleTo;
                if (limit.isValid() && (picture.width() > limit.width() || picture.height() > limit.height()))
                    picture = picture.scaled(limit,
                                             m_options.cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation);
                const qint64 bytes = qint64(picture.width()) * picture.height() * std::max(1, picture.depth() / 8);
                m_pictures.insert(url, new QPixmap(picture), qsizetype(std::max<qint64>(1, bytes / 1024)));
                emit loaded(url);
            }
            next();
        }, Qt::QueuedConnection);
    }
}

}  // namespace vexaro

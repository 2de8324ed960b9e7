#include "shared/widgets/picture_loader.h"

#include "shared/http/http_client.h"
#include "shared/widgets/private_disk_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace vexaro {

namespace {

// How far the network thread may read ahead of us: a fast server cannot pile up body in memory
// between two looks at the cap.
constexpr qint64 kReadAhead = 64 * 1024;
constexpr int kMaxRedirects = 5;

bool webScheme(const QString& scheme) {
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Formats that are pixels alone: a vector or document format may name other files to draw.
bool rasterFormat(const QByteArray& format) {
    static const QList<QByteArray> formats = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    return formats.contains(format.toLower());
}

struct Loader {
    QPointer<QNetworkAccessManager> network;
    QList<QPointer<PictureFetch>> queue;
    int running = 0;

    QNetworkAccessManager& manager() {
        if (!network) {
            network = new QNetworkAccessManager(QCoreApplication::instance());
            network->setCache(new PrivateDiskCache(PictureLoader::cacheDirectory(), network));
        }
        return *network;
    }
};

Loader& loader() {
    static Loader instance;
    return instance;
}

}  // namespace

PictureFetch::~PictureFetch() {
    loader().queue.removeIf([this](const QPointer<PictureFetch>& queued) { return queued == this; });
    PictureLoader::release(this);
}

bool PictureLoader::fetchable(const QString& url) {
    if (url.isEmpty())
        return false;
    const QUrl target(url);
    return target.isValid() && webScheme(target.scheme()) && !target.host().isEmpty();
}

PictureFetch* PictureLoader::fetch(const QString& url, const Limits& limits, QObject* owner) {
    if (!fetchable(url))
        return nullptr;
    auto* fetch = new PictureFetch(url, limits, owner);
    loader().queue.append(fetch);
    pump();
    return fetch;
}

void PictureLoader::pump() {
    Loader& l = loader();
    while (l.running < kParallel && !l.queue.isEmpty()) {
        const QPointer<PictureFetch> next = l.queue.takeFirst();
        if (next)
            start(next);
    }
}

void PictureLoader::start(PictureFetch* fetch) {
    Loader& l = loader();
    ++l.running;
    fetch->m_running = true;
    QUrl at(fetch->m_url);
    QNetworkRequest request(at);
    request.setHeader(QNetworkRequest::UserAgentHeader, HttpClient::userAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(int(fetch->m_limits.silence.count()));
    QNetworkReply* reply = l.manager().get(request);
    reply->setReadBufferSize(kReadAhead);
    fetch->m_reply = reply;
    const qint64 cap = fetch->m_limits.maxBytes;
    const auto fail = [fetch, reply] {
        fetch->m_failed = true;
        reply->abort();
    };

    // Followed only to another web address, and never from https down to http.
    QObject::connect(reply, &QNetworkReply::redirected, fetch, [reply, at, fail](const QUrl& to) mutable {
        const QUrl next = at.resolved(to);
        const bool downgrade = at.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                               next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (!next.isValid() || !webScheme(next.scheme()) || next.host().isEmpty() || downgrade) {
            fail();
            return;
        }
        at = next;
        emit reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, fetch, [reply, cap, fail] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > cap)
            fail();
    });
    QObject::connect(reply, &QIODevice::readyRead, fetch, [fetch, reply, cap, fail] {
        const qint64 available = reply->bytesAvailable();
        if (fetch->m_body.size() + available > cap) {
            fail();
            return;
        }
        // Room for the whole body once, the announced length or else the cap: a growing body is
        // never copied into ever larger blocks.
        if (fetch->m_body.capacity() == 0) {
            bool known = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            fetch->m_body.reserve(qsizetype(known && length > 0 ? std::min(length, cap) : cap));
        }
        const qsizetype at = fetch->m_body.size();
        fetch->m_body.resize(at + qsizetype(available));
        const qint64 got = reply->read(fetch->m_body.data() + at, available);
        fetch->m_body.resize(at + qsizetype(std::max<qint64>(got, 0)));
    });
    fetch->m_deadline.setSingleShot(true);
    QObject::connect(&fetch->m_deadline, &QTimer::timeout, fetch, fail);
    fetch->m_deadline.start(fetch->m_limits.deadline);
    // Handled from the event loop, never inside an abort().
    QObject::connect(reply, &QNetworkReply::finished, fetch, [fetch] { end(fetch); }, Qt::QueuedConnection);
}

void PictureLoader::end(PictureFetch* fetch) {
    if (!fetch->m_running)
        return;
    QImage picture;
    QNetworkReply* reply = fetch->m_reply;
    if (reply && !fetch->m_failed && reply->error() == QNetworkReply::NoError) {
        const qint64 rest = reply->isOpen() ? reply->bytesAvailable() : 0;
        if (fetch->m_body.size() + rest <= fetch->m_limits.maxBytes) {
            if (rest > 0)
                fetch->m_body += reply->read(rest);
            picture = decode(fetch->m_body, fetch->m_limits);
        }
    }
    fetch->m_body = QByteArray();
    release(fetch);
    emit fetch->finished(picture);  // the receiver may delete the fetch
}

void PictureLoader::release(PictureFetch* fetch) {
    if (!fetch->m_running)
        return;
    fetch->m_running = false;
    fetch->m_deadline.stop();
    --loader().running;
    if (QNetworkReply* reply = fetch->m_reply) {
        QObject::disconnect(reply, nullptr, fetch, nullptr);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
    fetch->m_reply = nullptr;
    pump();
}

QImage PictureLoader::decode(const QByteArray& data, const Limits& limits) {
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    if (!rasterFormat(reader.format()))
        return {};
    reader.setAllocationLimit(kDecodeLimitMb);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    QSize target = size;
    if (limits.scaleTo.isValid() && !limits.scaleTo.isEmpty()) {
        const QSize scaled =
            size.scaled(limits.scaleTo, limits.cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        if (scaled.width() < size.width() && scaled.height() < size.height())
            target = scaled.expandedTo(QSize(1, 1));
    }
    // A format that can decode straight to the smaller size never holds the whole picture.
    if (target != size && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    if (picture.size() != target)
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QString PictureLoader::cacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures");
}

int PictureLoader::running() { return loader().running; }

int PictureLoader::waiting() {
    const auto& queue = loader().queue;
    return int(std::count_if(queue.begin(), queue.end(), [](const QPointer<PictureFetch>& f) { return !f.isNull(); }));
}

}  // namespace vexaro

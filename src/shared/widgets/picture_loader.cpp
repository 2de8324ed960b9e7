#include "shared/widgets/picture_loader.h"

#include "shared/config/app_teardown.h"
#include "shared/http/http_client.h"
#include "shared/http/redirect_hop.h"
#include "shared/widgets/private_disk_cache.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace vexaro {

// One body on its way through the decoder. Dropping the fetch drops the body at once, so a
// queue of decodes for rows already gone holds no memory.
struct PictureDecodeJob {
    QMutex mutex;
    QByteArray body;
    bool cancelled = false;
};

namespace {

// How far the network thread may read ahead of us: a fast server cannot pile up body in memory
// between two looks at the cap.
constexpr qint64 kReadAhead = 64 * 1024;

bool webScheme(const QString& scheme) {
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

struct Loader {
    QNetworkAccessManager* network = nullptr;
    // Not the global pool: Qt's raster engine splits fills over that one and waits for them.
    QThreadPool* decoders = nullptr;
    // The decoders' answers come back to the UI thread through it.
    QObject* context = nullptr;
    QList<QPointer<PictureFetch>> queue;
    QList<PictureFetch*> active;
    int running = 0;
    bool closed = false;

    void open() {
        if (context)
            return;
        context = new QObject;
        decoders = new QThreadPool;
        decoders->setMaxThreadCount(PictureLoader::kDecoders);
        decoders->setObjectName(QStringLiteral("picture decoders"));
        AppTeardown::add(&PictureLoader::shutDown);
    }
    QNetworkAccessManager& manager() {
        if (!network) {
            // No parent: it must go before the application object, not with it.
            network = new QNetworkAccessManager;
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
    loader().queue.removeIf(
        [this](const QPointer<PictureFetch>& queued) { return queued == this; });
    PictureLoader::release(this);
}

bool PictureLoader::fetchable(const QString& url) {
    if (url.isEmpty())
        return false;
    const QUrl target(url);
    return target.isValid() && webScheme(target.scheme()) && !target.host().isEmpty();
}

PictureFetch* PictureLoader::fetch(const QString& url, const Limits& limits, QObject* owner) {
    if (!fetchable(url) || loader().closed)
        return nullptr;
    loader().open();
    auto* fetch = new PictureFetch(url, limits, owner);
    loader().queue.append(fetch);
    pump();
    return fetch;
}

void PictureLoader::pump() {
    Loader& l = loader();
    while (l.running < kParallel && !l.queue.isEmpty() && !l.closed) {
        const QPointer<PictureFetch> next = l.queue.takeFirst();
        if (next)
            start(next);
    }
}

void PictureLoader::start(PictureFetch* fetch) {
    Loader& l = loader();
    ++l.running;
    l.active.append(fetch);
    fetch->m_running = true;
    fetch->m_deadline.setSingleShot(true);
    QObject::connect(&fetch->m_deadline, &QTimer::timeout, fetch, [fetch] {
        fetch->m_failed = true;
        if (QNetworkReply* reply = fetch->m_reply)
            reply->abort();
    });
    fetch->m_deadline.start(fetch->m_limits.deadline);
    ask(fetch, QUrl(fetch->m_url));
}

void PictureLoader::ask(PictureFetch* fetch, const QUrl& at) {
    // Redirects are followed by hand, one request a hop (redirect()).
    QNetworkRequest request = http::manualRedirectRequest(at);
    request.setHeader(QNetworkRequest::UserAgentHeader, HttpClient::userAgent());
    request.setTransferTimeout(int(fetch->m_limits.silence.count()));
    QNetworkReply* reply = loader().manager().get(request);
    reply->setReadBufferSize(kReadAhead);
    fetch->m_reply = reply;
    fetch->m_at = at;
    fetch->m_body = QByteArray();
    const qint64 cap = fetch->m_limits.maxBytes;
    const auto fail = [fetch, reply] {
        fetch->m_failed = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, fetch, [reply, cap, fail] {
        bool known = false;
        const qint64 length =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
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
            const qint64 length =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            fetch->m_body.reserve(qsizetype(known && length > 0 ? std::min(length, cap) : cap));
        }
        const qsizetype at = fetch->m_body.size();
        fetch->m_body.resize(at + qsizetype(available));
        const qint64 got = reply->read(fetch->m_body.data() + at, available);
        fetch->m_body.resize(at + qsizetype(std::max<qint64>(got, 0)));
    });
    // Handled from the event loop, never inside an abort().
    QObject::connect(
        reply, &QNetworkReply::finished, fetch,
        [fetch] {
            if (!redirect(fetch))
                end(fetch);
        },
        Qt::QueuedConnection);
}

bool PictureLoader::redirect(PictureFetch* fetch) {
    QNetworkReply* reply = fetch->m_reply;
    if (!fetch->m_running || fetch->m_failed || !reply || reply->error() != QNetworkReply::NoError)
        return false;
    const http::RedirectHop hop = http::nextHop(fetch->m_at, *reply, fetch->m_hops, kMaxRedirects);
    if (hop.kind == http::RedirectHop::Kind::answer)
        return false;
    if (hop.kind == http::RedirectHop::Kind::refuse) {
        fetch->m_failed = true;
        return false;
    }
    ++fetch->m_hops;
    dropReply(fetch);
    ask(fetch, hop.next);
    return true;
}

void PictureLoader::end(PictureFetch* fetch) {
    if (!fetch->m_running || fetch->m_decoding)
        return;
    bool whole = false;
    QNetworkReply* reply = fetch->m_reply;
    if (reply && !fetch->m_failed && reply->error() == QNetworkReply::NoError) {
        const qint64 rest = reply->isOpen() ? reply->bytesAvailable() : 0;
        if (fetch->m_body.size() + rest <= fetch->m_limits.maxBytes) {
            if (rest > 0)
                fetch->m_body += reply->read(rest);
            whole = !fetch->m_body.isEmpty();
        }
    }
    fetch->m_deadline.stop();
    dropReply(fetch);
    if (!whole) {
        fetch->m_body = QByteArray();
        decoded(fetch, QImage());
        return;
    }
    // Decoded on a worker: a picture within the limits can still take a second of work. The
    // fetch keeps its place meanwhile, so no more bodies wait for the decoders than fetches run.
    auto job = std::make_shared<PictureDecodeJob>();
    job->body = std::move(fetch->m_body);
    fetch->m_body = QByteArray();
    fetch->m_decoding = job;
    const QSize scaleTo = fetch->m_limits.scaleTo;
    const bool cover = fetch->m_limits.cover;
    Loader& l = loader();
    l.decoders->start([job, scaleTo, cover, guard = QPointer<PictureFetch>(fetch),
                       context = l.context]() mutable {
        QByteArray body;
        {
            QMutexLocker lock(&job->mutex);
            if (job->cancelled)
                return;
            body = std::move(job->body);
            job->body = QByteArray();
        }
        QImage picture = decodePicture(body, scaleTo, cover);
        body = QByteArray();
        // `guard` is read on the UI thread only.
        QMetaObject::invokeMethod(
            context,
            [job, guard = std::move(guard), picture = std::move(picture)] {
                if (guard && guard->m_decoding == job)
                    decoded(guard, picture);
            },
            Qt::QueuedConnection);
    });
}

void PictureLoader::decoded(PictureFetch* fetch, const QImage& picture) {
    fetch->m_decoding.reset();
    release(fetch);
    emit fetch->finished(picture);  // the receiver may delete the fetch
}

void PictureLoader::dropReply(PictureFetch* fetch) {
    if (QNetworkReply* reply = fetch->m_reply) {
        QObject::disconnect(reply, nullptr, fetch, nullptr);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
    fetch->m_reply = nullptr;
}

void PictureLoader::release(PictureFetch* fetch) {
    if (!fetch->m_running)
        return;
    fetch->m_running = false;
    Loader& l = loader();
    --l.running;
    l.active.removeOne(fetch);
    fetch->m_deadline.stop();
    if (std::shared_ptr<PictureDecodeJob> job = std::move(fetch->m_decoding)) {
        QMutexLocker lock(&job->mutex);
        job->cancelled = true;
        job->body = QByteArray();
    }
    dropReply(fetch);
    pump();
}

QImage PictureLoader::decode(const QByteArray& data, const Limits& limits) {
    return decodePicture(data, limits.scaleTo, limits.cover);
}

QString PictureLoader::cacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/pictures");
}

int PictureLoader::running() { return loader().running; }

int PictureLoader::waiting() {
    const auto& queue = loader().queue;
    return int(std::count_if(queue.begin(), queue.end(),
                             [](const QPointer<PictureFetch>& f) { return !f.isNull(); }));
}

void PictureLoader::shutDown() {
    Loader& l = loader();
    l.closed = true;
    l.queue.clear();
    // Their owners are told nothing: the program is ending.
    for (PictureFetch* fetch : QList<PictureFetch*>(l.active))
        release(fetch);
    if (l.decoders) {
        l.decoders->waitForDone();
        delete l.decoders;
        l.decoders = nullptr;
    }
    // The replies go with their manager, and its thread with it.
    delete l.network;
    l.network = nullptr;
    delete l.context;  // with the decoders' answers still posted to it
    l.context = nullptr;
}

}  // namespace vexaro

#pragma once

// The one way the program fetches a network picture. Only http and https addresses are fetched,
// with the program's own user agent, through a private disk cache kept between runs; an answer
// that grows past its cap, stays silent too long or outlasts its deadline is dropped, a redirect
// may not leave http and https nor fall from https to http (at most kMaxRedirects are followed,
// one request each),
// and a picture is decoded only within fixed limits (raster formats, a bounded size and pixel
// count; see picture_decoder.h), on a worker thread, never on the UI thread. A few fetches run at
// a time across the process, each from its request to its decoded picture; the others wait their
// turn, so many rows asking at once cannot hold many bodies in memory.

#include "shared/http/redirect_hop.h"
#include "shared/widgets/picture_decoder.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace vexaro {

// What one fetch may take, and the size it is decoded to.
struct PictureLimits {
    qint64 maxBytes = 4ll * 1024 * 1024;
    // Longest silence while waiting or receiving, and the whole fetch from start to last byte.
    std::chrono::milliseconds silence{15000};
    std::chrono::milliseconds deadline{30000};
    // Decoded to at most this size, the aspect kept (to cover it with `cover`); none: as sent.
    QSize scaleTo;
    bool cover = false;
};

class PictureLoader;
struct PictureDecodeJob;

// One picture on its way. Deleting it cancels the fetch; it reports once.
class PictureFetch : public QObject {
    Q_OBJECT

public:
    ~PictureFetch() override;
    const QString& url() const { return m_url; }

signals:
    // The decoded picture, or a null image when the fetch or the decoding failed.
    void finished(const QImage& picture);

private:
    friend class PictureLoader;
    PictureFetch(QString url, const PictureLimits& limits, QObject* owner)
        : QObject(owner), m_url(std::move(url)), m_limits(limits) {}

    QString m_url;
    PictureLimits m_limits;
    QPointer<QNetworkReply> m_reply;
    QUrl m_at;  // the address of the hop asked for now
    int m_hops = 0;
    QByteArray m_body;
    QTimer m_deadline;
    // Holds one of the kParallel places, from its request until its picture is decoded.
    bool m_running = false;
    bool m_failed = false;
    std::shared_ptr<PictureDecodeJob> m_decoding;  // while its body is decoded on the worker
};

class PictureLoader {
public:
    using Limits = PictureLimits;

    // Fetches under way at once, over the whole process.
    static constexpr int kParallel = 6;
    // Neither side of a picture may be larger, nor its pixels more, and decoding may not take
    // more memory than this.
    static constexpr int kMaxSide = kPictureMaxSide;
    static constexpr qint64 kMaxPixels = kPictureMaxPixels;
    static constexpr int kDecodeLimitMb = kPictureDecodeLimitMb;
    // Redirects followed from the address asked for; more fail the fetch.
    static constexpr int kMaxRedirects = http::kMaxRedirects;
    // Pictures decoded at once (each may take up to kDecodeLimitMb).
    static constexpr int kDecoders = 2;

    // Whether `url` is an address pictures are fetched from (http or https with a host).
    static bool fetchable(const QString& url);
    // Starts (or queues) a fetch owned by `owner`; null, and nothing fetched, when `url` is not
    // fetchable.
    static PictureFetch* fetch(const QString& url, const Limits& limits, QObject* owner);
    // Decodes a picture within the decode limits, scaled as `limits` ask; null when it cannot
    // (decodePicture; any thread).
    static QImage decode(const QByteArray& data, const Limits& limits);

    // Where the disk cache keeps its files.
    static QString cacheDirectory();
    // Fetches running (asking or decoding) and waiting now.
    static int running();
    static int waiting();

    // Ends every fetch without a report, waits for the decoder threads and deletes the network
    // manager; later fetches are refused. Runs through AppTeardown before the application object
    // goes.
    static void shutDown();

private:
    friend class PictureFetch;
    static void pump();
    static void start(PictureFetch* fetch);
    static void ask(PictureFetch* fetch, const QUrl& at);
    // Follows a redirect answer with a request of its own; false when the answer is none (or
    // the fetch failed on it).
    static bool redirect(PictureFetch* fetch);
    static void end(PictureFetch* fetch);
    static void decoded(PictureFetch* fetch, const QImage& picture);
    static void dropReply(PictureFetch* fetch);
    static void release(PictureFetch* fetch);
};

}  // namespace vexaro

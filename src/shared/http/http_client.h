#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace vexaro {

// Lets the owner of a piece of work stop its requests: cancel() aborts every request started
// with it, and a request started afterwards fails at once. Cancelled from the UI thread; a
// request running on another thread (HttpThread) hears of it through a queued connection.
class Cancellation : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    void cancel() {
        if (m_cancelled.exchange(true, std::memory_order_acq_rel))
            return;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    std::atomic<bool> m_cancelled = false;
};

// A download sink that is told the announced body length before the first byte arrives, so it
// can make room once instead of growing.
class ExpectsLength {
public:
    virtual ~ExpectsLength() = default;
    virtual void expectLength(qint64 length) = 0;
};

// Largest answer body of a request that sets no limit of its own: portal, login, details,
// guides and pictures are far below it.
inline constexpr qint64 kDefaultMaxBodyBytes = qint64(32) << 20;
// For whole catalogue lists and M3U files, far above any real catalogue.
inline constexpr qint64 kCatalogueMaxBodyBytes = qint64(1) << 30;

// Limits of one request. A zero duration means no limit.
struct HttpOptions {
    // From sending the request until the answer's headers arrive.
    std::chrono::milliseconds connectTimeout{0};
    // Longest silence while waiting or receiving: a provider that accepts and then sends nothing
    // fails after this long instead of keeping the caller waiting for ever.
    std::chrono::milliseconds inactivityTimeout{0};
    // The whole request, from sending it to its last byte: a peer that answers at once and then
    // trickles its body (a byte now and then, never silent for long) fails here.
    std::chrono::milliseconds totalTimeout{0};
    // With a total time-out: the time the announced body length (without one, `maxBodyBytes`)
    // takes at this many bytes a second is added to it, so a large download gets its due.
    qint64 totalTimeoutBytesPerSecond = 0;
    // With a total time-out: the whole request's limit when the answer announces no length (a
    // chunked body), in place of the time-out plus `maxBodyBytes` at the rate above, which for a
    // large cap is hours. Zero: that sum.
    std::chrono::milliseconds totalTimeoutWithoutLength{0};
    // A body that arrives slower than `minimumBytesPerSecond` over a whole `rateWindow` (counted
    // from the answer's headers) fails as timed out.
    qint64 minimumBytesPerSecond = 0;
    std::chrono::milliseconds rateWindow{0};
    // Extra header lines, sent as given ("User-Agent" here replaces the process-wide one).
    QList<std::pair<QByteArray, QByteArray>> headers = {};
    // An answer announcing, or delivering, more body bytes than this fails (`tooLarge`) as soon
    // as that is known; what arrived so far is dropped.
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    // Aborts the request when cancelled (`cancelled` in the reply).
    std::shared_ptr<Cancellation> cancellation = {};
};

// A finished request: its body arrives as bytes (collected as it arrives, never copied whole on
// the calling thread), and `json()` decodes it only when the server
// named a JSON content type; any other answer is text (`text()`).
struct HttpReply {
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    bool timedOut = false;
    // The body went over the request's size limit.
    bool tooLarge = false;
    // The request's cancellation fired before it ended.
    bool cancelled = false;
    int status = 0;
    QByteArray contentType;
    QByteArray body;

    // Transport succeeded and the status is 2xx.
    bool ok() const { return error == QNetworkReply::NoError && status >= 200 && status < 300; }
    // "application/json", "text/json" or any "+json" type, parameters ignored.
    bool isJson() const;
    // The decoded body when `isJson()` and it parses; nothing otherwise.
    std::optional<QJsonDocument> json() const;
    QString text() const { return QString::fromUtf8(body); }
    // What went wrong, for logs and tests; "" for a success.
    QString failure() const;
};

// True for the media types that arrive decoded as JSON (see HttpReply::isJson).
bool isJsonContentType(const QByteArray& contentType);

// The one HTTP layer of the program. Every request carries the user agent "Vexaro" unless its
// options set another. Must be used from the thread that created it (the UI thread).
class HttpClient {
public:
    explicit HttpClient(HttpOptions defaults = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Limits used when a call passes none.
    const HttpOptions& defaults() const { return m_defaults; }
    void setDefaults(HttpOptions defaults) { m_defaults = std::move(defaults); }

    // Never throws; failures are in the reply (`ok()` false).
    QCoro::Task<HttpReply> get(QUrl url, std::optional<HttpOptions> options = std::nullopt);
    QCoro::Task<HttpReply> post(QUrl url, QByteArray body, QByteArray contentType,
                                std::optional<HttpOptions> options = std::nullopt);
    // A GET whose body goes to `sink` as it arrives instead of into the reply. "*sink" must stay
    // open until the task has finished; a failed write fails the request. A sink that is also
    // an ExpectsLength hears the announced length first.
    QCoro::Task<HttpReply> download(QUrl url, QIODevice* sink,
                                    std::optional<HttpOptions> options = std::nullopt);

    static const QByteArray& userAgent();

    // Ends every request under way (each fails as aborted).
    void abortAll();

private:
    // `start` makes the request; it is not called when the cancellation has already fired.
    QCoro::Task<HttpReply> send(std::function<QNetworkReply*()> start, HttpOptions options,
                                QIODevice* sink = nullptr);
    HttpOptions m_defaults;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

}  // namespace vexaro

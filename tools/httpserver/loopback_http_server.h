#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests and the local demo services. It answers by
// path through handlers, records every request it receives, serves byte ranges and can
// misbehave on purpose (delay, hang, close, truncate, stall) so clients can be tested against
// slow and broken peers without touching the network.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>

namespace vexaro::loopback {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// A body made on demand (a generated stream), served in chunks and by range like a file. Read on
// the server's thread, possibly by several connections at once.
class BodySource {
public:
    virtual ~BodySource() = default;
    virtual qint64 size() const = 0;
    // Up to `maxBytes` (at least one) from `offset`, which is below size().
    virtual QByteArray read(qint64 offset, qint64 maxBytes) const = 0;
};

// One request as it arrived.
struct HttpRequest {
    QByteArray method;    // "GET", "POST", ...
    QByteArray target;    // the request target as sent, e.g. "/a%20b?x=1"
    QByteArray rawPath;   // target without the query, still percent-encoded
    QString path;         // rawPath with percent escapes resolved
    QByteArray rawQuery;  // text after "?", still encoded ("" when none)
    HeaderList headers;   // in arrival order, names as sent
    QByteArray body;
    qint64 sequence = 0;    // 1 for the first request this server received, then 2, 3, ...
    qint64 connection = 0;  // the connection it came on: 1 for the server's first, then 2, 3, ...

    // First header of that name, compared without letter case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // Query parameters decoded as a form ("+" is a space, percent escapes resolved), in order.
    QList<std::pair<QString, QString>> queryItems() const;
    // First value of a query parameter (exact name), or `fallback` when absent.
    QString queryValue(const QString& key, const QString& fallback = QString()) const;
    bool hasQuery(const QString& key) const;
    // The body read as "application/x-www-form-urlencoded".
    QList<std::pair<QString, QString>> formItems() const;
    QString formValue(const QString& key, const QString& fallback = QString()) const;
    // rawPath split on "/" with each segment decoded (leading empty segment dropped), so a
    // "%2F" inside a segment stays inside it.
    QStringList pathSegments() const;
};

// What to answer. Build with the factories and adjust fields as needed.
struct HttpResponse {
    enum class Fault {
        None,
        Hang,      // accept the request, never answer, keep the connection open
        Close,     // close the connection without answering
        Truncate,  // announce the full length, send `faultAfterBytes` of the body, then close
        Stall,     // like Truncate but keep the connection open and silent afterwards
        Trickle,  // send the body `faultTrickleBytes` at a time every `faultIntervalMs`, never silent for long
    };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    // When set, the body is this file's content (read in chunks, never whole into memory).
    QString filePath;
    // The file's content (or the in-memory body) this many times over, as one body (a short clip
    // served as a long stream, or with `chunked` an endless one). Ranges address the whole
    // repeated body.
    int fileRepeat = 1;
    // When set (and no file is), the body is read from this source.
    std::shared_ptr<const BodySource> source;
    // Honour "Range" requests. Always on for files; opt-in for in-memory bodies.
    bool acceptRanges = false;
    int delayMs = 0;  // wait this long before answering
    // Sent with "Transfer-Encoding: chunked" and no announced length.
    bool chunked = false;
    Fault fault = Fault::None;
    qint64 faultAfterBytes = 0;
    int faultIntervalMs = 0;
    int faultTrickleBytes = 1;

    HttpResponse& withHeader(QByteArray name, QByteArray value);
    HttpResponse& withDelay(int ms);
    QByteArray header(QByteArrayView name) const;

    static HttpResponse json(const QByteArray& jsonText, int status = 200);
    static HttpResponse json(const QJsonObject& object, int status = 200);
    static HttpResponse json(const QJsonArray& array, int status = 200);
    static HttpResponse text(const QByteArray& body,
                             const QByteArray& contentType = "text/plain; charset=utf-8",
                             int status = 200);
    static HttpResponse html(const QByteArray& body, int status = 200);
    static HttpResponse file(const QString& path,
                             const QByteArray& contentType = "application/octet-stream");
    static HttpResponse notFound();
    static HttpResponse hang();
    static HttpResponse closeConnection();
    // The body `full` announced whole but cut after `keptBytes`, then the connection closes.
    static HttpResponse truncated(HttpResponse full, qint64 keptBytes);
    // The body `full` announced whole, `keptBytes` of it sent, then silence on an open connection
    // (for inactivity time-outs).
    static HttpResponse stalled(HttpResponse full, qint64 keptBytes);
    // The body `full` announced whole, then sent `bytesPerStep` bytes every `intervalMs` (a peer
    // that keeps a connection alive without ever finishing, for whole-request time-outs).
    static HttpResponse trickled(HttpResponse full, int intervalMs, int bytesPerStep = 1);
};

// Runs on the server's thread; must not block for long (use `delayMs` for slowness).
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class LoopbackHttpServer : public QObject {
    Q_OBJECT

public:
    enum class Threading {
        CallerThread,  // sockets and handlers run on the thread that called listen()
        OwnThread,     // a thread of the server's own; for callers that block their event loop
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Binds 127.0.0.1 on `port` (0: any free port). Returns false when binding fails.
    bool listen(quint16 port = 0, Threading threading = Threading::CallerThread);
    void close();
    bool isListening() const;
    quint16 port() const;
    // Serves https with this certificate and key from the next listen() on.
    void setTls(const QSslConfiguration& configuration);
    bool isTls() const;
    // "http://127.0.0.1:PORT" (https once setTls() was called) without a trailing slash.
    QString baseUrl() const;
    // baseUrl() + pathAndQuery (which should start with "/").
    QUrl url(const QString& pathAndQuery) const;

    // Handlers may be set or replaced at any time, from any thread.
    // Exact path (decoded, e.g. "/player_api.php"), any method.
    void route(const QString& path, HttpHandler handler);
    // Every path that starts with `prefix`; the longest matching prefix wins over shorter ones,
    // an exact route wins over any prefix.
    void routePrefix(const QString& prefix, HttpHandler handler);
    // Answers paths nothing else matches (default: 404).
    void setFallback(HttpHandler handler);
    // Answers every request, before any route, while set (nullptr to remove). For fault tests.
    void setOverride(HttpHandler handler);

    // Recorded requests, oldest first. Safe to call from any thread.
    QList<HttpRequest> requests() const;
    QList<HttpRequest> requests(const QString& path) const;
    int requestCount() const;
    int requestCount(const QString& path) const;
    void clearRequests();
    // Spins the caller's event loop until `count` requests were recorded or `timeoutMs` passed.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    // Connections currently open (hung ones included).
    int openConnections() const;
    // Whether the connection of that number (HttpRequest::connection) is still open.
    bool connectionOpen(qint64 connection) const;

signals:
    // Emitted on the server's thread after a request was recorded, before it is answered.
    void requestReceived(const vexaro::loopback::HttpRequest& request);

private:
    class Engine;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    Engine* m_engine = nullptr;
    class QThread* m_thread = nullptr;
};

}  // namespace vexaro::loopback

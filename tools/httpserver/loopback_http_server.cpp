#include "loopback_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>

namespace vexaro::loopback {

namespace {

// A head with no blank line after this many bytes is answered with 400.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// A Content-Length above 64 MiB is answered with 413 before any of the body is awaited.
constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;
// Largest piece pump() reads and writes in one step when not trickling.
constexpr qint64 kChunkBytes = 256 * 1024;
// Keep the socket's send buffer small so large bodies stream instead of piling up in memory.
constexpr qint64 kHighWater = 1024 * 1024;

// Plus signs become spaces before percent-decoding, so an encoded plus survives: "a+b%2B" decodes
// to "a b+".
QString decodeFormPart(QByteArray part) {
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// Pieces are kept in order with duplicates; empty pieces are skipped and a piece without '=' gets
// an empty value, so "a=1&&b" gives (a, "1") and (b, "").
QList<std::pair<QString, QString>> parseForm(const QByteArray& text) {
    QList<std::pair<QString, QString>> items;
    if (text.isEmpty())
        return items;
    for (const QByteArray& pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            items.push_back({decodeFormPart(pair), QString()});
        else
            items.push_back({decodeFormPart(pair.left(eq)), decodeFormPart(pair.mid(eq + 1))});
    }
    return items;
}

// Any status not listed still gets a phrase, the generic "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

struct ByteRange {
    qint64 first = 0;
    qint64 last = -1;  // inclusive
};

// None means the range is ignored and the whole body goes out with its own status.
enum class RangeResult { None, Ok, Unsatisfiable };

// Single "bytes=" ranges only; anything else is treated as absent, as RFC 9110 allows.
RangeResult parseRange(const QByteArray& header, qint64 length, ByteRange* out) {
    QByteArray spec = header.trimmed();
    if (!spec.startsWith("bytes="))
        return RangeResult::None;
    spec = spec.mid(6).trimmed();
    if (spec.contains(','))
        return RangeResult::None;
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return RangeResult::None;
    const QByteArray a = spec.left(dash).trimmed();
    const QByteArray b = spec.mid(dash + 1).trimmed();
    bool okA = true, okB = true;
    // Suffix form "bytes=-N" asks for the last N bytes: with length 1000, "-200" gives 800-999,
    // and a suffix larger than the body starts at 0. A non-number suffix is ignored; zero, a
    // negative suffix or an empty body is unsatisfiable.
    if (a.isEmpty()) {
        const qint64 suffix = b.toLongLong(&okB);
        if (!okB || suffix <= 0)
            return okB ? RangeResult::Unsatisfiable : RangeResult::None;
        if (length == 0)
            return RangeResult::Unsatisfiable;
        out->first = std::max<qint64>(0, length - suffix);
        out->last = length - 1;
        return RangeResult::Ok;
    }
    const qint64 first = a.toLongLong(&okA);
    // An open end runs to the last byte, and an end past the body is clamped: length 1000 with
    // "bytes=900-5000" gives 900-999.
    qint64 last = b.isEmpty() ? length - 1 : b.toLongLong(&okB);
    // Malformed or reversed ranges are treated as absent, so the full body is sent rather than a
    // 416.
    if (!okA || !okB || first < 0 || (!b.isEmpty() && last < first))
        return RangeResult::None;
    // Only a start at or past the end is unsatisfiable, which also covers any range on an empty
    // body.
    if (first >= length)
        return RangeResult::Unsatisfiable;
    out->first = first;
    out->last = std::min(last, length - 1);
    return RangeResult::Ok;
}

}  // namespace

// ---- HttpRequest ----

QByteArray HttpRequest::header(QByteArrayView name) const {
    // Case-insensitive and first match wins; a missing header returns an empty array just as an
    // empty value does, so hasHeader is the way to tell them apart.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const {
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Reparsed on every call; the lookups below each parse the query again.
QList<std::pair<QString, QString>> HttpRequest::queryItems() const { return parseForm(rawQuery); }

// The first item with the key wins when a key repeats.
QString HttpRequest::queryValue(const QString& key, const QString& fallback) const {
    for (const auto& [k, v] : queryItems())
        if (k == key)
            return v;
    return fallback;
}

bool HttpRequest::hasQuery(const QString& key) const {
    for (const auto& item : queryItems())
        if (item.first == key)
            return true;
    return false;
}

// The body is parsed as URL-encoded form data whatever its Content-Type says.
QList<std::pair<QString, QString>> HttpRequest::formItems() const { return parseForm(body); }

QString HttpRequest::formValue(const QString& key, const QString& fallback) const {
    for (const auto& [k, v] : formItems())
        if (k == key)
            return v;
    return fallback;
}

// Segments are decoded one by one, so an encoded slash stays inside its segment; only a leading
// empty part is dropped, so "/a/b%2Fc/" gives "a", "b/c" and "".
QStringList HttpRequest::pathSegments() const {
    QStringList segments;
    const QList<QByteArray> parts = rawPath.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == 0 && parts[i].isEmpty())
            continue;
        segments.push_back(QString::fromUtf8(QByteArray::fromPercentEncoding(parts[i])));
    }
    return segments;
}

// ---- HttpResponse ----

HttpResponse& HttpResponse::withHeader(QByteArray name, QByteArray value) {
    // Replaces the first case-insensitive match in place, keeping header order; only a new name is
    // appended.
    for (auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = std::move(value);
            return *this;
        }
    }
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

HttpResponse& HttpResponse::withDelay(int ms) {
    delayMs = ms;
    return *this;
}

QByteArray HttpResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpResponse HttpResponse::json(const QByteArray& jsonText, int status) {
    return text(jsonText, "application/json; charset=utf-8", status);
}

HttpResponse HttpResponse::json(const QJsonObject& object, int status) {
    return json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

HttpResponse HttpResponse::json(const QJsonArray& array, int status) {
    return json(QJsonDocument(array).toJson(QJsonDocument::Compact), status);
}

HttpResponse HttpResponse::text(const QByteArray& body, const QByteArray& contentType, int status) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.withHeader("Content-Type", contentType);
    return r;
}

HttpResponse HttpResponse::html(const QByteArray& body, int status) {
    return text(body, "text/html; charset=utf-8", status);
}

// The file is opened only when the response is sent; a path that cannot be opened then gets a 404
// instead.
HttpResponse HttpResponse::file(const QString& path, const QByteArray& contentType) {
    HttpResponse r;
    r.filePath = path;
    r.acceptRanges = true;
    r.withHeader("Content-Type", contentType);
    return r;
}

HttpResponse HttpResponse::notFound() {
    return text("Not Found\n", "text/plain; charset=utf-8", 404);
}

// The connection never answers and swallows anything the client sends afterwards.
HttpResponse HttpResponse::hang() {
    HttpResponse r;
    r.fault = Fault::Hang;
    return r;
}

// The socket is aborted without writing any response.
HttpResponse HttpResponse::closeConnection() {
    HttpResponse r;
    r.fault = Fault::Close;
    return r;
}

// The head still announces the full length, but only keptBytes of the body go out before the
// connection is closed.
HttpResponse HttpResponse::truncated(HttpResponse full, qint64 keptBytes) {
    full.fault = Fault::Truncate;
    full.faultAfterBytes = keptBytes;
    return full;
}

// Like a truncated response, except the connection then stays open and silent instead of closing.
HttpResponse HttpResponse::stalled(HttpResponse full, qint64 keptBytes) {
    full.fault = Fault::Stall;
    full.faultAfterBytes = keptBytes;
    return full;
}

// Both the interval and the step are raised to at least 1, so a zero never makes a busy loop or an
// empty write.
HttpResponse HttpResponse::trickled(HttpResponse full, int intervalMs, int bytesPerStep) {
    full.fault = Fault::Trickle;
    full.faultIntervalMs = std::max(1, intervalMs);
    full.faultTrickleBytes = std::max(1, bytesPerStep);
    return full;
}

// ---- shared state ----

struct LoopbackHttpServer::Shared {
    // One mutex guards the route tables, recorded requests, sequence, lastConnection and openIds;
    // only connections and port are atomics read without it.
    mutable QMutex mutex;
    QHash<QString, HttpHandler> exact;
    QMap<QString, HttpHandler> prefixes;
    HttpHandler fallback;
    HttpHandler override;
    QList<HttpRequest> recorded;
    qint64 sequence = 0;
    std::atomic<int> connections{0};
    std::atomic<quint16> port{0};
    std::optional<QSslConfiguration> tls;  // set before listen()
    qint64 lastConnection = 0;             // under `mutex`, as is `openIds`
    QSet<qint64> openIds;

    // Returns a copy of the handler so it runs after the lock is released. Prefixes pick the
    // longest match: with "/a" and "/a/b" routed, "/a/b/c" goes to "/a/b". An empty result makes
    // dispatch answer 404.
    HttpHandler handlerFor(const QString& path) {
        QMutexLocker lock(&mutex);
        if (override)
            return override;
        if (auto it = exact.constFind(path); it != exact.constEnd())
            return *it;
        qsizetype best = -1;
        HttpHandler chosen;
        for (auto it = prefixes.constBegin(); it != prefixes.constEnd(); ++it) {
            if (path.startsWith(it.key()) && it.key().size() > best) {
                best = it.key().size();
                chosen = it.value();
            }
        }
        if (chosen)
            return chosen;
        return fallback;
    }

    // Sequence numbers start at 1 and keep counting across clearRequests; the returned copy
    // carries the number.
    HttpRequest record(HttpRequest request) {
        QMutexLocker lock(&mutex);
        request.sequence = ++sequence;
        recorded.push_back(request);
        return request;
    }
};

// ---- one connection ----

namespace {

class Connection : public QObject {
public:
    using Dispatch = std::function<HttpResponse(HttpRequest&)>;

    // The Connection becomes the socket's parent, so the socket dies with it; the open-connection
    // counter rises here and falls in the destructor.
    Connection(QTcpSocket* socket, Dispatch dispatch, std::atomic<int>* counter)
        : m_socket(socket), m_dispatch(std::move(dispatch)), m_counter(counter) {
        socket->setParent(this);
        ++*m_counter;
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadable);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::pump);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::finish);
        // Errors while still connected are ignored; the connection ends only once the socket has
        // actually left the connected state.
        connect(socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                finish();
        });
    }

    ~Connection() override {
        // Its own slots are disconnected first so that abort() does not call finish() on an object
        // being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
        --*m_counter;
    }

    void onReadable() {
        if (m_hung) {
            m_socket
                ->readAll();  // a hung peer swallows whatever comes, so the client keeps waiting
            return;
        }
        m_buffer += m_socket->readAll();
        processBuffer();
    }

private:
    void processBuffer() {
        // Pipelined requests are answered strictly one after another: while an answer is in
        // progress (busy), hung or finished, the rest stays buffered until endAnswer resumes this
        // loop.
        while (!m_busy && !m_hung && !m_finished) {
            std::optional<HttpRequest> request = takeRequest();
            if (!request)
                return;
            answer(std::move(*request));
        }
    }

    // Cuts one complete request off the buffer, or nothing while it is incomplete.
    std::optional<HttpRequest> takeRequest() {
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (m_buffer.size() > kMaxHeadBytes)
                fail(400);
            return std::nullopt;
        }
        const QByteArray head = m_buffer.left(headEnd);
        const QList<QByteArray> lines = head.split('\n');
        HttpRequest request;
        // Lines are split on '\n' and trimmed, which drops the '\r'; the start line needs at least
        // method, target and version.
        const QList<QByteArray> startLine = lines.value(0).trimmed().split(' ');
        if (startLine.size() < 3) {
            fail(400);
            return std::nullopt;
        }
        request.method = startLine[0];
        request.target = startLine[1];
        m_http10 = startLine[2].trimmed() == "HTTP/1.0";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or starting with one, are skipped instead of rejected.
            if (colon <= 0)
                continue;
            request.headers.push_back({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Bodies are read only by Content-Length; any Transfer-Encoding, chunked included, is
        // answered with 501.
        if (!request.header("Transfer-Encoding").isEmpty()) {
            fail(501);
            return std::nullopt;
        }
        bool ok = true;
        const QByteArray lengthText = request.header("Content-Length");
        const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBodyBytes) {
            // An unreadable length gives 400; a negative or oversized one gives 413.
            fail(ok ? 413 : 400);
            return std::nullopt;
        }
        if (m_buffer.size() < headEnd + 4 + length) {
            // curl and others wait for this before sending a large body.
            if (!m_continued && request.header("Expect").toLower() == "100-continue") {
                m_continued = true;
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return std::nullopt;
        }
        m_continued = false;
        request.body = m_buffer.mid(headEnd + 4, length);
        m_buffer.remove(0, headEnd + 4 + length);

        QByteArray target = request.target;
        if (target.startsWith("http://") || target.startsWith("https://")) {  // absolute form
            const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
        }
        // The fragment is dropped and the first '?' splits path from query; path is
        // percent-decoded while rawPath and rawQuery stay encoded.
        if (const qsizetype hash = target.indexOf('#'); hash >= 0)
            target.truncate(hash);
        const qsizetype q = target.indexOf('?');
        request.rawPath = q < 0 ? target : target.left(q);
        request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.rawPath));

        const QByteArray connection = request.header("Connection").toLower();
        // HTTP/1.0 closes unless keep-alive is asked for; any other version stays open unless
        // close is asked for.
        m_closeAfter = m_http10 ? !connection.contains("keep-alive") : connection.contains("close");
        return request;
    }

    void fail(int status) {
        // Sends a plain-text error and marks the connection to close; setting busy stops
        // processBuffer, and the empty request means no Range header is seen.
        HttpResponse r =
            HttpResponse::text(reasonPhrase(status) + "\n", "text/plain; charset=utf-8", status);
        m_closeAfter = true;
        m_head = false;
        m_busy = true;
        send(std::move(r), {});
    }

    // The handler runs synchronously here; a delayed response is sent from a timer, and the
    // QPointer skips it when the connection has been deleted in the meantime.
    void answer(HttpRequest request) {
        m_busy = true;
        m_head = request.method == "HEAD";
        HttpResponse response = m_dispatch(request);
        if (response.delayMs > 0) {
            QPointer<Connection> self(this);
            QTimer::singleShot(response.delayMs, this, [self, response, request]() mutable {
                if (self)
                    self->send(std::move(response), request);
            });
            return;
        }
        send(std::move(response), request);
    }

    void send(HttpResponse response, const HttpRequest& request) {
        // A delayed send can arrive after the connection has finished.
        if (m_finished)
            return;
        switch (response.fault) {
        // Busy stays set, so no later request on this connection is ever answered.
        case HttpResponse::Fault::Hang: m_hung = true; return;
        case HttpResponse::Fault::Close:
            m_socket->abort();
            finish();
            return;
        default: break;
        }

        // In-memory size times the repeat count (at least 1): a 10-byte body repeated 3 times is
        // 30 bytes, sent by wrapping the offset in pump().
        qint64 total = response.body.size() * std::max(1, response.fileRepeat);
        if (!response.filePath.isEmpty()) {
            auto file = std::make_unique<QFile>(response.filePath);
            if (!file->open(QIODevice::ReadOnly)) {
                response = HttpResponse::notFound();
                total = response.body.size();
            } else {
                m_fileSize = file->size();
                total = m_fileSize * std::max(1, response.fileRepeat);
                m_file = std::move(file);
            }
        } else if (response.source) {
            m_source = response.source;
            total = m_source->size();
        }

        qint64 first = 0;
        qint64 count = total;
        int status = response.status;
        HeaderList extra;
        // Ranges apply only to 200 responses that accept them. With total 1000 and "bytes=0-99"
        // the answer becomes 206, "Content-Range: bytes 0-99/1000" and Content-Length 100.
        if (response.acceptRanges && status == 200) {
            extra.push_back({"Accept-Ranges", "bytes"});
            ByteRange range;
            switch (parseRange(request.header("Range"), total, &range)) {
            case RangeResult::Ok:
                status = 206;
                first = range.first;
                count = range.last - range.first + 1;
                extra.push_back({"Content-Range", "bytes " + QByteArray::number(range.first) + "-" +
                                                      QByteArray::number(range.last) + "/" +
                                                      QByteArray::number(total)});
                break;
            case RangeResult::Unsatisfiable:
                status = 416;
                first = 0;
                count = 0;
                m_file.reset();
                m_source.reset();
                response.body.clear();
                extra.push_back({"Content-Range", "bytes */" + QByteArray::number(total)});
                break;
            case RangeResult::None: break;
            }
        }

        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status) + "\r\n";
        bool hasType = false;
        for (const auto& [name, value] : response.headers) {
            // A Content-Length set by the handler is dropped; the computed one is always used when
            // not chunked.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                continue;
            hasType = hasType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
            head += name + ": " + value + "\r\n";
        }
        // A default type is added only when there is a body to describe.
        if (!hasType && count > 0)
            head += "Content-Type: application/octet-stream\r\n";
        for (const auto& [name, value] : extra)
            head += name + ": " + value + "\r\n";
        // A HEAD answer is never chunked: it carries the Content-Length of the full body but no
        // body bytes.
        m_chunked = response.chunked && !m_head;
        if (m_chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else
            head += "Content-Length: " + QByteArray::number(count) + "\r\n";
        head += m_closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        m_socket->write(head);

        // The in-memory body is copied only when no file or source supplies the bytes.
        m_body = m_file || m_source ? QByteArray() : response.body;
        m_offset = first;
        m_remaining = m_head ? 0 : count;
        m_fault = response.fault;
        m_trickleMs = response.faultIntervalMs;
        m_trickleBytes = std::max(1, response.faultTrickleBytes);
        // Truncate and stall cap the bytes actually sent while the head keeps the full length:
        // with Content-Length 1000 and 100 kept, 100 bytes go out and the peer sees a short body.
        if (m_fault == HttpResponse::Fault::Truncate || m_fault == HttpResponse::Fault::Stall)
            m_remaining = std::min(m_remaining, std::max<qint64>(0, response.faultAfterBytes));
        // An empty chunked body that ends whole still needs its terminating chunk, since pump()
        // writes nothing.
        if (m_chunked && m_remaining == 0 && endsWhole())
            m_socket->write("0\r\n\r\n");
        pump();
    }

    // The body is sent to its end (a trickle only slowly): a chunked one gets its last chunk.
    bool endsWhole() const {
        // Truncated and stalled bodies get no terminating chunk, so a chunked client also sees
        // them cut short.
        return m_fault == HttpResponse::Fault::None || m_fault == HttpResponse::Fault::Trickle;
    }

    // Writes the next chunks while the socket's buffer is low; ends the answer when all is out.
    void pump() {
        // Reached from send(), every bytesWritten signal and the trickle timer; the guards make
        // extra calls harmless.
        if (!m_busy || m_finished || m_hung)
            return;
        // A trickle sends one step, then waits for its timer (writes that end call pump() too).
        const bool trickle = m_fault == HttpResponse::Fault::Trickle;
        if (trickle && m_trickleWaiting)
            return;
        // Writing stops at the high-water mark; the next bytesWritten signal resumes it.
        while (m_remaining > 0 && m_socket->bytesToWrite() < kHighWater) {
            const qint64 n = std::min(m_remaining, trickle ? qint64(m_trickleBytes) : kChunkBytes);
            QByteArray chunk;
            if (m_file) {
                // The body may be the file repeated: read within the current copy only.
                const qint64 within = m_fileSize > 0 ? m_offset % m_fileSize : 0;
                if (m_file->pos() != within)
                    m_file->seek(within);
                chunk = m_file->read(std::min(n, m_fileSize - within));
            } else if (m_source) {
                chunk = m_source->read(m_offset, n);
            } else if (!m_body.isEmpty()) {
                // An in-memory body wraps the same way for repeated sends.
                const qint64 within = m_offset % m_body.size();
                chunk = m_body.mid(within, std::min(n, m_body.size() - within));
            }
            // An empty read, from a shrunk file or a source with nothing more, ends the body as a
            // truncation so the connection closes instead of waiting for bytes that never come.
            if (chunk.isEmpty()) {  // the file shrank under us
                m_remaining = 0;
                m_fault = HttpResponse::Fault::Truncate;
                break;
            }
            if (m_chunked)
                m_socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            else
                m_socket->write(chunk);
            m_offset += chunk.size();
            m_remaining -= chunk.size();
            if (m_chunked && m_remaining == 0 && endsWhole())
                m_socket->write("0\r\n\r\n");
            // A trickle writes one step and then waits for its timer; the QPointer guards against
            // the connection being deleted before it fires.
            if (trickle && m_remaining > 0) {
                m_trickleWaiting = true;
                QPointer<Connection> self(this);
                QTimer::singleShot(m_trickleMs, this, [self] {
                    if (!self)
                        return;
                    self->m_trickleWaiting = false;
                    self->pump();
                });
                return;
            }
        }
        // The answer ends only once the socket has written everything out; the last bytesWritten
        // signal brings control back here.
        if (m_remaining > 0 || m_socket->bytesToWrite() > 0)
            return;
        endAnswer();
    }

    void endAnswer() {
        m_file.reset();
        m_source.reset();
        m_body.clear();
        // A stall keeps the connection open but silent, ignoring further input.
        if (m_fault == HttpResponse::Fault::Stall) {
            m_hung = true;
            return;
        }
        // Truncations and close-after answers end with a graceful disconnect; the disconnected
        // signal then calls finish().
        if (m_fault == HttpResponse::Fault::Truncate || m_closeAfter) {
            m_finishing = true;
            m_socket->disconnectFromHost();
            return;
        }
        m_busy = false;
        m_fault = HttpResponse::Fault::None;
        // Queued, so the next buffered request is handled after the current call chain has
        // returned.
        QTimer::singleShot(0, this, [this] { processBuffer(); });
    }

    void finish() {
        // Idempotent; the object is deleted later, so callers still on the stack can finish using
        // it.
        if (m_finished)
            return;
        m_finished = true;
        deleteLater();
    }

    QTcpSocket* m_socket;
    Dispatch m_dispatch;
    std::atomic<int>* m_counter;
    QByteArray m_buffer;
    QByteArray m_body;
    std::unique_ptr<QFile> m_file;
    std::shared_ptr<const BodySource> m_source;
    qint64 m_fileSize = 0;
    qint64 m_offset = 0;
    qint64 m_remaining = 0;
    HttpResponse::Fault m_fault = HttpResponse::Fault::None;
    int m_trickleMs = 0;
    int m_trickleBytes = 1;
    bool m_trickleWaiting = false;  // a byte went out; the next waits for the interval
    bool m_busy = false;
    bool m_chunked = false;
    bool m_hung = false;
    bool m_head = false;
    bool m_http10 = false;
    bool m_closeAfter = false;
    bool m_finishing = false;
    bool m_continued = false;
    bool m_finished = false;
};

}  // namespace

// ---- engine: owns the listening socket on the server's thread ----

class LoopbackHttpServer::Engine : public QObject {
public:
    Engine(std::shared_ptr<Shared> shared, LoopbackHttpServer* owner)
        : m_shared(std::move(shared)), m_owner(owner) {}

    bool listen(quint16 port) {
        if (m_shared->tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*m_shared->tls);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        if (!m_server->listen(QHostAddress::LocalHost, port)) {
            delete m_server;
            m_server = nullptr;
            return false;
        }
        m_shared->port = m_server->serverPort();
        // A TLS connection is pending only once its handshake has ended.
        if (m_shared->tls)
            connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &Engine::accept);
        else
            connect(m_server, &QTcpServer::newConnection, this, &Engine::accept);
        return true;
    }

    // Setting the port back to 0 is what makes isListening() report false.
    void stop() {
        if (m_server) {
            m_server->close();
            delete m_server;
            m_server = nullptr;
        }
        // Connections are children of the engine; deleting them closes their sockets.
        const auto children = findChildren<QObject*>(Qt::FindDirectChildrenOnly);
        for (QObject* child : children)
            delete child;
        m_shared->port = 0;
    }

private:
    // Ids come from the shared counter, so they keep increasing across close and listen on the
    // same server and are never reused.
    void accept() {
        while (m_server && m_server->hasPendingConnections()) {
            QTcpSocket* socket = m_server->nextPendingConnection();
            socket->setParent(nullptr);
            auto shared = m_shared;
            qint64 id = 0;
            {
                QMutexLocker lock(&shared->mutex);
                id = ++shared->lastConnection;
                shared->openIds.insert(id);
            }
            QPointer<LoopbackHttpServer> owner(m_owner);
            // Runs on the engine's thread: it stamps the connection id, records the request, emits
            // requestReceived only while the owner still exists, then calls the handler outside
            // the lock.
            auto dispatch = [shared, owner, id](HttpRequest& request) {
                request.connection = id;
                request = shared->record(std::move(request));
                if (owner)
                    emit owner->requestReceived(request);
                HttpHandler handler = shared->handlerFor(request.path);
                if (!handler)
                    return HttpResponse::notFound();
                return handler(request);
            };
            auto* connection = new Connection(socket, std::move(dispatch), &m_shared->connections);
            connection->setParent(this);
            // Direct, so the id leaves openIds while the connection is being destroyed instead of
            // on a later event.
            connect(
                connection, &QObject::destroyed, this,
                [shared, id] {
                    QMutexLocker lock(&shared->mutex);
                    shared->openIds.remove(id);
                },
                Qt::DirectConnection);
        }
    }

    std::shared_ptr<Shared> m_shared;
    LoopbackHttpServer* m_owner;
    QTcpServer* m_server = nullptr;
};

// ---- LoopbackHttpServer ----

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()) {}

LoopbackHttpServer::~LoopbackHttpServer() { close(); }

// Any earlier engine is closed first. CallerThread serves only while the caller runs an event
// loop; otherwise the engine lives on its own thread and the caller blocks until the bind has
// succeeded or failed.
bool LoopbackHttpServer::listen(quint16 port, Threading threading) {
    close();
    m_engine = new Engine(m_shared, this);
    if (threading == Threading::CallerThread)
        return m_engine->listen(port);

    m_thread = new QThread;
    m_thread->setObjectName("loopback-http");
    m_engine->moveToThread(m_thread);
    m_thread->start();
    bool ok = false;
    QMetaObject::invokeMethod(
        m_engine, [&] { ok = m_engine->listen(port); }, Qt::BlockingQueuedConnection);
    if (!ok)
        close();
    return ok;
}

// On a worker thread the engine is stopped and deleted on that thread, which is then quit and
// joined; ids and recorded requests survive in the shared state.
void LoopbackHttpServer::close() {
    if (!m_engine)
        return;
    if (m_thread) {
        QMetaObject::invokeMethod(
            m_engine,
            [this] {
                m_engine->stop();
                delete m_engine;
            },
            Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    } else {
        m_engine->stop();
        delete m_engine;
    }
    m_engine = nullptr;
}

// Derived from the published port, which stays 0 until a bind succeeds and returns to 0 on stop.
bool LoopbackHttpServer::isListening() const { return m_shared->port != 0; }
quint16 LoopbackHttpServer::port() const { return m_shared->port; }

// Read only in Engine::listen, so it must be set before listen() to take effect.
void LoopbackHttpServer::setTls(const QSslConfiguration& configuration) {
    m_shared->tls = configuration;
}

bool LoopbackHttpServer::isTls() const { return m_shared->tls.has_value(); }

// Always the IPv4 loopback address, matching the address the engine binds.
QString LoopbackHttpServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(isTls() ? QLatin1String("https") : QLatin1String("http"))
        .arg(port());
}

// The text is appended as it stands, so it should begin with "/".
QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(baseUrl() + pathAndQuery);
}

void LoopbackHttpServer::route(const QString& path, HttpHandler handler) {
    QMutexLocker lock(&m_shared->mutex);
    m_shared->exact.insert(path, std::move(handler));
}

void LoopbackHttpServer::routePrefix(const QString& prefix, HttpHandler handler) {
    QMutexLocker lock(&m_shared->mutex);
    m_shared->prefixes.insert(prefix, std::move(handler));
}

void LoopbackHttpServer::setFallback(HttpHandler handler) {
    QMutexLocker lock(&m_shared->mutex);
    m_shared->fallback = std::move(handler);
}

void LoopbackHttpServer::setOverride(HttpHandler handler) {
    QMutexLocker lock(&m_shared->mutex);
    m_shared->override = std::move(handler);
}

QList<HttpRequest> LoopbackHttpServer::requests() const {
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->recorded;
}

QList<HttpRequest> LoopbackHttpServer::requests(const QString& path) const {
    QMutexLocker lock(&m_shared->mutex);
    QList<HttpRequest> out;
    for (const HttpRequest& r : m_shared->recorded)
        if (r.path == path)
            out.push_back(r);
    return out;
}

int LoopbackHttpServer::requestCount() const {
    QMutexLocker lock(&m_shared->mutex);
    return int(m_shared->recorded.size());
}

int LoopbackHttpServer::requestCount(const QString& path) const {
    QMutexLocker lock(&m_shared->mutex);
    int n = 0;
    for (const HttpRequest& r : m_shared->recorded)
        n += r.path == path;
    return n;
}

void LoopbackHttpServer::clearRequests() {
    QMutexLocker lock(&m_shared->mutex);
    m_shared->recorded.clear();
}

// Counts every request recorded since the last clear. It spins the caller's event loop in 5 ms
// slices, so a CallerThread server keeps serving while the caller waits.
bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    while (requestCount() < count) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Counts Connection objects still alive, including ones closing that have not yet been deleted.
int LoopbackHttpServer::openConnections() const { return m_shared->connections; }

// An id stays open from accept until its Connection object is destroyed.
bool LoopbackHttpServer::connectionOpen(qint64 connection) const {
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->openIds.contains(connection);
}

}  // namespace vexaro::loopback

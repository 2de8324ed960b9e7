/*
 * Serves in-memory bodies to tests over a local socket, optionally wrapped in TLS, and records
 * each request's path and headers for later checks. Bodies and redirects are registered per path,
 * and url() builds the address to give the client. Each accepted socket feeds onRead, which
 * buffers bytes until a full header block arrives and records the request. It then answers with a
 * redirect, a 404 or the body, honouring only the start of a Range header, and closes the
 * connection. A socket that disconnects without ever having been read counts as refused.
 */
#pragma once

// A tiny HTTP/1.1 file server on 127.0.0.1 (ephemeral port) that records request headers; given
// a TLS configuration it serves https and counts the handshakes that failed.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <utility>

namespace vexaro::testing {

// Headers keep their order and any duplicates; lookups compare names case-insensitively.
struct RecordedRequest {
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Returns the first matching header's value, or an empty array when none matches, so here an
    // absent header and an empty one look alike; has() tells them apart.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    bool has(const QByteArray& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

class FileServer : public QObject {
public:
    explicit FileServer(std::optional<QSslConfiguration> tls = std::nullopt) {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(*tls);
            m_server = std::move(server);
            m_scheme = "https";
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        // Port 0 lets the system pick a free port, which url() reads back.
        m_server->listen(QHostAddress::LocalHost, 0);
        // A TLS connection is pending only once its handshake has ended.
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
                // The client checks the certificate after the handshake and, refusing it,
                // closes the connection before it asks for anything.
                connect(s, &QAbstractSocket::disconnected, this, [this, s] {
                    // m_buffers gains an entry on a socket's first onRead, so a missing entry
                    // means no bytes ever arrived on it.
                    if (!m_buffers.contains(s))
                        ++m_refused;
                });
                // Bytes that came with the connection may already be buffered before the readyRead
                // hookup existed, so they are read now rather than left waiting for a new signal.
                if (s->bytesAvailable() > 0)
                    onRead(s);
            }
        });
    }
    // The sockets' handlers read the members below: the server and its sockets go first.
    ~FileServer() override { m_server.reset(); }

    // Connections the client closed before sending anything (over TLS: it refused the certificate).
    int refusedConnections() const { return m_refused; }
    // A later call for the same path replaces the earlier body, and the file is read once here,
    // not on each request.
    void serveFile(const QByteArray& path, const QString& file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        m_bodies.insert(path, f.readAll());
    }
    void serveText(const QByteArray& path, const QByteArray& body) { m_bodies.insert(path, body); }
    // Answers `path` with "302 Found" to `location`.
    void serveRedirect(const QByteArray& path, const QByteArray& location) {
        m_redirects.insert(path, location);
    }
    QByteArray url(const QByteArray& path) const {
        return m_scheme + "://127.0.0.1:" + QByteArray::number(m_server->serverPort()) + path;
    }
    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requestsFor(const QByteArray& path) const {
        QList<RecordedRequest> out;
        for (const auto& r : m_requests)
            if (r.path == path)
                out.append(r);
        return out;
    }

private:
    void onRead(QTcpSocket* s) {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        // Nothing is answered until the blank line ending the headers arrives, and partial bytes
        // stay in the socket's buffer for the next read.
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        // Only one request per connection is answered, since every answer closes the connection.
        buf.remove(0, end + 4);
        RecordedRequest req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                req.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        m_requests.append(req);
        // A redirect wins over a body registered under the same path.
        if (m_redirects.contains(req.path)) {
            s->write("HTTP/1.1 302 Found\r\nLocation: " + m_redirects.value(req.path) +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        if (!m_bodies.contains(req.path)) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        const QByteArray body = m_bodies.value(req.path);
        qint64 from = 0;
        const QByteArray range = req.header("Range");
        if (range.startsWith("bytes="))
            from = range.mid(6).split('-').value(0).toLongLong();
        // For example, bytes=4- on a 10-byte body gives 206 with bytes 4-9/10 and length 6; an
        // offset of 0, or one at or past the end, falls back to 200 with the whole body.
        if (from > 0 && from < body.size()) {
            s->write("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                     QByteArray::number(from) + "-" + QByteArray::number(body.size() - 1) + "/" +
                     QByteArray::number(body.size()) + "\r\n");
        } else {
            from = 0;
            s->write("HTTP/1.1 200 OK\r\n");
        }
        s->write("Accept-Ranges: bytes\r\nContent-Length: " +
                 QByteArray::number(body.size() - from) + "\r\nConnection: close\r\n\r\n");
        s->write(body.mid(from));
        s->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> m_server;
    QByteArray m_scheme = "http";
    int m_refused = 0;
    QHash<QByteArray, QByteArray> m_bodies;
    QHash<QByteArray, QByteArray> m_redirects;
    // Entries are keyed by socket and never removed, which lets the disconnect handler tell a
    // silent connection from one that sent data.
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<RecordedRequest> m_requests;
};

}  // namespace vexaro::testing

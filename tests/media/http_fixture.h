#pragma once

// A tiny HTTP/1.1 file server on 127.0.0.1 (ephemeral port) that records request headers.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace vexaro::testing {

struct RecordedRequest {
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> headers;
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
    FileServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
        });
    }
    void serveFile(const QByteArray& path, const QString& file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        m_bodies.insert(path, f.readAll());
    }
    void serveText(const QByteArray& path, const QByteArray& body) { m_bodies.insert(path, body); }
    QByteArray url(const QByteArray& path) const {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + path;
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
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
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
        if (from > 0 && from < body.size()) {
            s->write("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + "-" +
                     QByteArray::number(body.size() - 1) + "/" + QByteArray::number(body.size()) + "\r\n");
        } else {
            from = 0;
            s->write("HTTP/1.1 200 OK\r\n");
        }
        s->write("Accept-Ranges: bytes\r\nContent-Length: " + QByteArray::number(body.size() - from) +
                 "\r\nConnection: close\r\n\r\n");
        s->write(body.mid(from));
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_bodies;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<RecordedRequest> m_requests;
};

}  // namespace vexaro::testing

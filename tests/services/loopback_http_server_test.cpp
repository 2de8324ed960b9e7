/*
 * Tests a loopback HTTP server used as a test double: binding to a free port, recording requests,
 * picking routes, serving byte ranges of files, repeated bodies and generated bodies, pipelining,
 * deliberate misbehaviour, and running on its own thread. Most tests talk raw HTTP through
 * exchange(), which spins the event loop so a server on the test's thread can answer. The two
 * thread tests instead block the caller, or read the recording while the server thread is still
 * writing to it. Each fixture test gets a fresh, listening server from SetUp.
 */
#include "loopback_http_server.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

using vexaro::loopback::BodySource;
using vexaro::loopback::HttpRequest;
using vexaro::loopback::HttpResponse;
using vexaro::loopback::LoopbackHttpServer;
using vexaro::testing::spin;
using vexaro::testing::waitUntil;
using namespace std::chrono_literals;

namespace {

// What a raw client saw: the bytes, and whether the server closed the connection.
struct RawExchange {
    QByteArray bytes;
    bool closedByServer = false;

    // The code sits at bytes 9 to 11 of the status line; for example, "HTTP/1.1 206 Partial
    // Content" gives "206". With no bytes at all, toInt fails and this returns 0.
    int status() const { return bytes.mid(9, 3).toInt(); }
    QByteArray head() const { return bytes.left(bytes.indexOf("\r\n\r\n")); }
    QByteArray body() const {
        // The +4 skips the blank-line separator. With no separator, as on a hung or closed
        // connection, the body is empty.
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : bytes.mid(end + 4);
    }
    QByteArray header(const QByteArray& name) const {
        // Splitting on '\n' leaves a trailing '\r' that trimmed() removes. The match is
        // case-insensitive on "name:" and the first matching line wins. A missing header gives an
        // empty array, which the range cases compare with "" on full 200 replies.
        for (const QByteArray& line : head().split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith(name.toLower() + ":"))
                return l.mid(name.size() + 1).trimmed();
        }
        return {};
    }
};

// Sends `request` as it stands and collects what comes back until the server closes or
// `quietMs` pass without data. Spins the event loop, so it works with a same-thread server.
RawExchange exchange(quint16 port, const QByteArray& request, int quietMs = 300) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value, so a failed connect still runs on and returns empty bytes.
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 2s));
    socket.write(request);
    RawExchange out;
    QElapsedTimer quiet;
    quiet.start();
    // The timer restarts on every arrival, so a steady trickle keeps the loop going; it ends only
    // after quietMs of silence or a close.
    while (quiet.elapsed() < quietMs) {
        spin(5);
        if (socket.bytesAvailable() > 0) {
            out.bytes += socket.readAll();
            quiet.restart();
        }
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            // Read once more after the disconnect, so bytes that arrived together with the close
            // are kept.
            out.bytes += socket.readAll();
            out.closedByServer = true;
            break;
        }
    }
    return out;
}

QByteArray get(const QByteArray& target, const QByteArray& extraHeaders = {}) {
    // Connection: close lets the server end the exchange as soon as it has answered, instead of
    // waiting out quietMs. Each extra header must end in "\r\n", because the final "\r\n" closes
    // the head.
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
           extraHeaders + "\r\n";
}

class LoopbackHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    LoopbackHttpServer server;
};

TEST_F(LoopbackHttpServerTest, BindsLoopbackOnEphemeralPort) {
    // Two servers in one process must not share a port, so port 0 with a fixed number would fail
    // here.
    EXPECT_NE(server.port(), 0);
    EXPECT_EQ(server.baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    LoopbackHttpServer second;
    ASSERT_TRUE(second.listen());
    EXPECT_NE(second.port(), server.port());
}

TEST_F(LoopbackHttpServerTest, RecordsEveryPartOfTheRequest) {
    server.route("/player_api.php", [](const HttpRequest&) {
        return HttpResponse::json(QJsonObject{{"ok", 1}});
    });
    QNetworkAccessManager nam;
    // The query is percent-encoded: %2B, %26 and %23 must decode to '+', '&' and '#', while a bare
    // '+' decodes to a space.
    QNetworkRequest request(
        server.url("/player_api.php?username=a%2Bb&password=p%26q%23&note=x+y"));
    request.setHeader(QNetworkRequest::UserAgentHeader, "Vexaro");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    std::unique_ptr<QNetworkReply> reply(nam.post(request, "data=abc%3D%3D&x=1"));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), R"({"ok":1})");

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/player_api.php");
    EXPECT_EQ(r.queryValue("username"), "a+b");
    EXPECT_EQ(r.queryValue("password"), "p&q#");
    EXPECT_EQ(r.queryValue("note"), "x y");  // a form-style "+" is a space
    EXPECT_FALSE(r.hasQuery("action"));
    EXPECT_EQ(r.header("user-agent"), "Vexaro");
    // formValue decodes the form body, while body keeps the raw bytes as sent.
    EXPECT_EQ(r.formValue("data"), "abc==");
    EXPECT_EQ(r.body, "data=abc%3D%3D&x=1");
    // Sequence numbers start at 1 for the first recorded request.
    EXPECT_EQ(r.sequence, 1);
    EXPECT_EQ(server.requestCount("/player_api.php"), 1);
    EXPECT_EQ(server.requestCount("/other"), 0);
    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LoopbackHttpServerTest, PicksExactThenLongestPrefixThenFallback) {
    auto answer = [](QByteArray text) {
        return [text](const HttpRequest&) { return HttpResponse::text(text); };
    };
    server.route("/live/exact", answer("exact"));
    // "/live/" is registered before "/live/deep/", so the deep case shows that prefix length
    // decides, not registration order.
    server.routePrefix("/live/", answer("live"));
    server.routePrefix("/live/deep/", answer("deep"));
    struct Case {
        QByteArray target;
        int status;
        QByteArray body;
    } cases[] = {
        {"/live/exact", 200, "exact"},    {"/live/exact/more", 200, "live"},
        {"/live/deep/x.ts", 200, "deep"}, {"/live/a%2Fb/c", 200, "live"},
        {"/nothing", 404, "Not Found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const RawExchange ex = exchange(server.port(), get(c.target));
        EXPECT_EQ(ex.status(), c.status);
        EXPECT_EQ(ex.body(), c.body);
    }
    // A fallback replaces the built-in 404 "Not Found\n" for paths that match no route.
    server.setFallback(answer("fallback"));
    EXPECT_EQ(exchange(server.port(), get("/nothing")).body(), "fallback");
    // Encoded slashes stay inside their segment.
    EXPECT_EQ(server.requests().at(3).pathSegments(), (QStringList{"live", "a/b", "c"}));
}

TEST_F(LoopbackHttpServerTest, ServesByteRangesOfFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("media.ts");
    QByteArray content;
    for (int i = 0; i < 1000; ++i)
        content += char('a' + i % 26);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    server.route("/media.ts",
                 [path](const HttpRequest&) { return HttpResponse::file(path, "video/mp2t"); });

    struct Case {
        QByteArray range;
        int status;
        qint64 first;
        qint64 length;
        QByteArray contentRange;
    } cases[] = {
        {"", 200, 0, 1000, ""},
        {"bytes=0-99", 206, 0, 100, "bytes 0-99/1000"},
        {"bytes=900-", 206, 900, 100, "bytes 900-999/1000"},
        {"bytes=-10", 206, 990, 10, "bytes 990-999/1000"},
        {"bytes=990-5000", 206, 990, 10, "bytes 990-999/1000"},
        {"bytes=1000-", 416, 0, 0, "bytes */1000"},
        {"bytes=5-1", 200, 0, 1000, ""},  // malformed: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        const QByteArray extra = c.range.isEmpty() ? QByteArray() : "Range: " + c.range + "\r\n";
        const RawExchange ex = exchange(server.port(), get("/media.ts", extra));
        EXPECT_EQ(ex.status(), c.status);
        EXPECT_EQ(ex.header("Content-Range"), c.contentRange);
        EXPECT_EQ(ex.header("Content-Length").toLongLong(), c.length);
        EXPECT_EQ(ex.body(), content.mid(c.first, c.length));
        // A 416 carries no body, so Accept-Ranges is checked only on the other statuses.
        if (c.status != 416) {
            EXPECT_EQ(ex.header("Accept-Ranges"), "bytes");
        }
    }
    // A repeated file is one long body; a range may span two copies.
    server.route("/looped.ts", [path](const HttpRequest&) {
        HttpResponse r = HttpResponse::file(path, "video/mp2t");
        // Three copies make a 3000-byte body. The range 995 to 1004 takes the last 5 bytes of the
        // first copy and the first 5 of the second.
        r.fileRepeat = 3;
        return r;
    });
    const RawExchange looped =
        exchange(server.port(), get("/looped.ts", "Range: bytes=995-1004\r\n"));
    EXPECT_EQ(looped.header("Content-Range"), "bytes 995-1004/3000");
    EXPECT_EQ(looped.body(), content.mid(995) + content.left(5));
    EXPECT_EQ(exchange(server.port(), get("/looped.ts")).body(), content + content + content);
    // So is a repeated body held in memory.
    server.route("/looped.txt", [](const HttpRequest&) {
        HttpResponse r = HttpResponse::text("abc");
        r.fileRepeat = 4;
        // The text response sets acceptRanges explicitly. Over "abcabcabcabc", bytes 2 to 6 are c,
        // a, b, c, a.
        r.acceptRanges = true;
        return r;
    });
    EXPECT_EQ(exchange(server.port(), get("/looped.txt")).body(), "abcabcabcabc");
    EXPECT_EQ(exchange(server.port(), get("/looped.txt", "Range: bytes=2-6\r\n")).body(), "cabca");
    // A generated body is read in the pieces its source gives, ranges over the whole of it.
    struct Counting : BodySource {
        qint64 size() const override { return 600'000; }
        // Each byte depends only on its absolute offset, so any slice can be checked. A read gives
        // at most 1000 bytes whatever maxBytes asks for, so the server must call again until
        // size() bytes are sent.
        QByteArray read(qint64 offset, qint64 maxBytes) const override {
            QByteArray out;
            for (qint64 i = offset; i < offset + std::min<qint64>(maxBytes, 1000); ++i)
                out += char('a' + i % 26);
            return out;
        }
    };
    server.route("/made", [](const HttpRequest&) {
        HttpResponse r;
        r.source = std::make_shared<Counting>();
        r.acceptRanges = true;
        return r;
    });
    const QByteArray made = exchange(server.port(), get("/made")).body();
    ASSERT_EQ(made.size(), 600'000);
    // 599976 is 26 × 23076, so the last 24 bytes run from 'a' to 'x'. In the range below, 27 % 26
    // = 1 gives "bcd".
    EXPECT_EQ(made.mid(599'976), "abcdefghijklmnopqrstuvwx");
    const RawExchange part = exchange(server.port(), get("/made", "Range: bytes=27-29\r\n"));
    EXPECT_EQ(part.header("Content-Range"), "bytes 27-29/600000");
    EXPECT_EQ(part.body(), "bcd");

    const RawExchange head =
        exchange(server.port(), "HEAD /media.ts HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(head.header("Content-Length"), "1000");
    EXPECT_TRUE(head.body().isEmpty());
}

TEST_F(LoopbackHttpServerTest, AnswersPipelinedRequestsInOrderOnOneConnection) {
    server.routePrefix("/",
                       [](const HttpRequest& r) { return HttpResponse::text(r.path.toUtf8()); });
    const QByteArray two =
        "GET /first HTTP/1.1\r\n\r\nPOST /second HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
        "GET /third HTTP/1.1\r\nConnection: close\r\n\r\n";
    const RawExchange ex = exchange(server.port(), two);
    EXPECT_TRUE(ex.closedByServer);
    const qsizetype a = ex.bytes.indexOf("/first"), b = ex.bytes.indexOf("/second"),
                    c = ex.bytes.indexOf("/third");
    // Each response echoes its path, so the positions of the echoes in the stream show the order
    // of answers. a > 0 holds because a status line comes first.
    EXPECT_TRUE(a > 0 && b > a && c > b) << ex.bytes.toStdString();
    ASSERT_EQ(server.requestCount(), 3);
    EXPECT_EQ(server.requests().at(1).body, "abc");
}

TEST_F(LoopbackHttpServerTest, MisbehavesOnRequest) {
    HttpResponse full =
        HttpResponse::json(QByteArray(R"({"user_info":{"auth":1},"server_info":{}})"));
    server.route("/hang", [](const HttpRequest&) { return HttpResponse::hang(); });
    server.route("/close", [](const HttpRequest&) { return HttpResponse::closeConnection(); });
    server.route("/truncate",
                 [full](const HttpRequest&) { return HttpResponse::truncated(full, 10); });
    server.route("/stall", [full](const HttpRequest&) { return HttpResponse::stalled(full, 5); });
    server.route("/slow",
                 [](const HttpRequest&) { return HttpResponse::text("late").withDelay(300); });

    // The 400 ms quiet window is the only thing that ends this exchange, since a hung reply
    // neither sends nor closes.
    const RawExchange hung = exchange(server.port(), get("/hang"), 400);
    EXPECT_TRUE(hung.bytes.isEmpty());
    EXPECT_FALSE(hung.closedByServer);
    EXPECT_EQ(server.requestCount("/hang"), 1);  // recorded although never answered

    const RawExchange closed = exchange(server.port(), get("/close"));
    EXPECT_TRUE(closed.bytes.isEmpty());
    EXPECT_TRUE(closed.closedByServer);

    const RawExchange cut = exchange(server.port(), get("/truncate"));
    EXPECT_TRUE(cut.closedByServer);
    // A truncated reply advertises the full length but sends only the first 10 bytes, then closes.
    // A stalled reply sends 5 bytes and keeps the connection open.
    EXPECT_EQ(cut.header("Content-Length").toInt(), full.body.size());
    EXPECT_EQ(cut.body(), full.body.left(10));

    const RawExchange stalled = exchange(server.port(), get("/stall"), 400);
    EXPECT_FALSE(stalled.closedByServer);
    EXPECT_EQ(stalled.body(), full.body.left(5));

    QElapsedTimer timer;
    timer.start();
    // The quiet window of 600 ms exceeds the 300 ms delay, so exchange does not give up first. The
    // 290 ms check leaves slack for timer granularity.
    const RawExchange slow = exchange(server.port(), get("/slow"), 600);
    EXPECT_EQ(slow.body(), "late");
    EXPECT_GE(timer.elapsed(), 290);

    // The override answers before any route is chosen, so even "/slow" gets 403 at once.
    server.setOverride(
        [](const HttpRequest&) { return HttpResponse::html("<html>403</html>", 403); });
    EXPECT_EQ(exchange(server.port(), get("/slow")).status(), 403);
}

TEST(LoopbackHttpServerThreadTest, OwnThreadAnswersABlockedCaller) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(0, LoopbackHttpServer::Threading::OwnThread));
    // 8 << 20 is 8 MiB, more than socket buffers hold, so the server has to keep writing while
    // this thread stays blocked in waitForReadyRead.
    server.route("/big",
                 [](const HttpRequest&) { return HttpResponse::text(QByteArray(8 << 20, 'x')); });
    // The caller never returns to its event loop: only a server on its own thread can answer.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(get("/big"));
    QByteArray bytes;
    // The loop stops when 3 s pass with no data, or when the server closes after Connection:
    // close.
    while (socket.waitForReadyRead(3000))
        bytes += socket.readAll();
    bytes += socket.readAll();
    EXPECT_TRUE(bytes.endsWith(QByteArray(1000, 'x')));
    // The body length is counted from the end of the head, so the header bytes do not count toward
    // the 8 MiB.
    EXPECT_EQ(bytes.size() - bytes.indexOf("\r\n\r\n") - 4, 8 << 20);
    EXPECT_EQ(server.requestCount("/big"), 1);
}

TEST(LoopbackHttpServerThreadTest, RecordsConcurrentClientsWithoutLoss) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(0, LoopbackHttpServer::Threading::OwnThread));
    server.routePrefix("/", [](const HttpRequest& r) {
        // The 20 ms delay keeps requests in flight long enough for the test thread to sample the
        // recording while it grows.
        return HttpResponse::text(r.path.toUtf8()).withDelay(20);
    });
    QNetworkAccessManager nam;
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    for (int i = 0; i < 30; ++i)
        replies.emplace_back(nam.get(QNetworkRequest(server.url(QStringLiteral("/r%1").arg(i)))));
    // Read the recording from this thread while the server thread is still adding to it.
    int seenWhileRunning = 0;
    ASSERT_TRUE(waitUntil([&] {
        seenWhileRunning = std::max(seenWhileRunning, int(server.requests().size()));
        return std::all_of(replies.begin(), replies.end(),
                           [](const auto& r) { return r->isFinished(); });
    }));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(replies[i]->readAll(), QStringLiteral("/r%1").arg(i).toUtf8());
    const QList<HttpRequest> recorded = server.requests();
    ASSERT_EQ(recorded.size(), 30);
    QSet<QString> paths;
    for (int i = 0; i < recorded.size(); ++i) {
        // Sequence numbers running 1 to 30 in recording order, plus 30 distinct paths, show that
        // no request was lost or recorded twice.
        EXPECT_EQ(recorded[i].sequence, i + 1);
        paths.insert(recorded[i].path);
    }
    EXPECT_EQ(paths.size(), 30);
    EXPECT_GT(seenWhileRunning, 0);
}

}  // namespace

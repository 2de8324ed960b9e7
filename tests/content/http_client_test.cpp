/*
 * Tests HttpClient and HttpThread against a LoopbackHttpServer whose routes and overrides script
 * each answer: plain, delayed, hanging, trickled, chunked or stalled. The fixture starts listening
 * in SetUp. get() runs a request on the calling thread; getOnThread() runs the same request
 * through HttpThread and copies its separately returned body back into the reply, so both paths
 * meet one set of expectations. The cases cover the JSON content-type check, the User-Agent
 * header, status handling, the connect, inactivity, whole-request and rate bounds, the body cap,
 * downloads into a sink, and cancellation, including a client destroyed while its request runs.
 * The server's request records show what actually reached it.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>

#include "loopback_http_server.h"
#include "shared/http/http_client.h"
#include "shared/http/http_thread.h"
#include "support/test_support.h"

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using loopback::HttpRequest;
using loopback::HttpResponse;
using loopback::LoopbackHttpServer;

TEST(IsJsonContentType, Table) {
    // The match ignores case and accepts a +json suffix and text/json. It rejects
    // application/jsonp, whose subtype only begins with json, and the empty string.
    const std::pair<const char*, bool> rows[] = {
        {"application/json", true},          {"application/json; charset=utf-8", true},
        {"Application/JSON", true},          {"text/json", true},
        {"application/problem+json", true},  {"text/plain", false},
        {"text/html; charset=UTF-8", false}, {"", false},
        {"application/jsonp", false},
    };
    for (const auto& [type, json] : rows) {
        SCOPED_TRACE(type);
        EXPECT_EQ(isJsonContentType(type), json);
    }
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    HttpReply get(const QString& path, HttpOptions options) {
        // A request that gives no result within 10 s yields a default-constructed HttpReply.
        return testing::runTask(http.get(server.url(path), options), 10s).value_or(HttpReply{});
    }
    // The same request received on the network thread; the body is put back into the reply.
    HttpReply getOnThread(const QString& path, HttpOptions options) {
        // HttpThread answers with the reply and, separately, the body as a std::string.
        auto answer = testing::runTask(lists.get(server.url(path), options), 10s);
        if (!answer)
            return HttpReply{};
        answer->reply.body = QByteArray::fromStdString(answer->body);
        return answer->reply;
    }
    LoopbackHttpServer server;
    HttpClient http;
    HttpThread lists;
};

TEST_F(HttpClientTest, SendsTheUserAgentAndDecodesOnlyJson) {
    server.route("/j",
                 [](const HttpRequest&) { return HttpResponse::json(QByteArray(R"({"a":1})")); });
    server.route("/t", [](const HttpRequest&) { return HttpResponse::text(R"({"a":1})"); });
    const HttpReply json = get("/j", {});
    ASSERT_TRUE(json.ok());
    ASSERT_TRUE(json.json().has_value());
    EXPECT_EQ(json.json()->object().value("a").toInt(), 1);
    const HttpReply text = get("/t", {});
    ASSERT_TRUE(text.ok());
    EXPECT_FALSE(text.json().has_value());
    EXPECT_EQ(text.text(), R"({"a":1})");
    // The first request carries the default User-Agent. The second passes its own header, which
    // replaces the default.
    EXPECT_EQ(server.requests().first().header("User-Agent"), "Vexaro");

    HttpOptions own;
    own.headers = {{"User-Agent", "Other"}};
    get("/t", own);
    EXPECT_EQ(server.requests().last().header("User-Agent"), "Other");
}

TEST_F(HttpClientTest, StatusOutside2xxIsNoSuccess) {
    // A 404 carrying a valid JSON body still is not ok.
    server.route("/gone",
                 [](const HttpRequest&) { return HttpResponse::json(QByteArray("[]"), 404); });
    const HttpReply reply = get("/gone", {});
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(reply.status, 404);
}

TEST_F(HttpClientTest, SilentServerTimesOut) {
    // The server never answers. Each row sets one 300 ms bound alone, which must end the request
    // well under 5 s.
    server.setOverride([](const HttpRequest&) { return HttpResponse::hang(); });
    struct Row {
        const char* name;
        HttpOptions options;
    };
    const Row rows[] = {
        {"connect time-out", HttpOptions{.connectTimeout = 300ms}},
        {"inactivity time-out", HttpOptions{.inactivityTimeout = 300ms}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QElapsedTimer timer;
        timer.start();
        const HttpReply reply = get("/any", row.options);
        EXPECT_FALSE(reply.ok());
        EXPECT_TRUE(reply.timedOut);
        EXPECT_LT(timer.elapsed(), 5000);
    }
}

// A peer that answers at once and then sends a byte now and then is never silent for long: the
// whole-request bound and the rate floor end it, while an answer that keeps within them arrives.
TEST_F(HttpClientTest, TricklingBodyEndsAtItsBounds) {
    server.route("/drip", [](const HttpRequest&) {
        return HttpResponse::trickled(HttpResponse::text(QByteArray(100, 'd')), 10);  // ~1 s in all
    });
    // The same without a length (chunked): the cap's length would give it hours.
    server.route("/chunked-drip", [](const HttpRequest&) {
        HttpResponse drip = HttpResponse::trickled(HttpResponse::text(QByteArray(100, 'd')), 10);
        drip.chunked = true;
        return drip;
    });
    struct Row {
        const char* name;
        HttpOptions options;
        bool arrives;
        const char* path = "/drip";
    };
    // Timing sketch: the drip needs about 1 s. A 300 ms whole bound is too short. Growing it by
    // 100 bytes at 25 B/s gives 300 + 4000 = 4300 ms, which is enough. Without a length, the 400
    // ms bound is too short and the 5000 ms bound is enough. A floor of 1000 B/s asks 300 bytes
    // per 300 ms window against roughly 30 arriving, so it fails; a floor of 5 B/s asks only 1.5
    // bytes, so it passes. The 2 s inactivity bound never fires, because bytes keep coming.
    const Row rows[] = {
        {"whole-request bound", HttpOptions{.inactivityTimeout = 2000ms, .totalTimeout = 300ms},
         false},
        // 300 ms plus 100 bytes at 25 bytes a second.
        {"bound grown by the announced length",
         HttpOptions{
             .inactivityTimeout = 2000ms, .totalTimeout = 300ms, .totalTimeoutBytesPerSecond = 25},
         true},
        {"no length: its own bound",
         HttpOptions{.inactivityTimeout = 2000ms,
                     .totalTimeout = 300ms,
                     .totalTimeoutBytesPerSecond = 25,
                     .totalTimeoutWithoutLength = 400ms},
         false, "/chunked-drip"},
        {"no length: within its own bound",
         HttpOptions{.inactivityTimeout = 2000ms,
                     .totalTimeout = 300ms,
                     .totalTimeoutBytesPerSecond = 25,
                     .totalTimeoutWithoutLength = 5000ms},
         true, "/chunked-drip"},
        {"under the rate floor", HttpOptions{.minimumBytesPerSecond = 1000, .rateWindow = 300ms},
         false},
        {"over the rate floor", HttpOptions{.minimumBytesPerSecond = 5, .rateWindow = 300ms}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QElapsedTimer timer;
        timer.start();
        const HttpReply reply = get(row.path, row.options);
        EXPECT_LT(timer.elapsed(), 10000);
        EXPECT_EQ(reply.ok(), row.arrives);
        // timedOut is set exactly when the answer does not arrive.
        EXPECT_EQ(reply.timedOut, !row.arrives);
        if (row.arrives) {
            EXPECT_EQ(reply.body, QByteArray(100, 'd'));
        }
    }
}

TEST_F(HttpClientTest, LateAnswerWithinTheInactivityLimitArrives) {
    server.route("/slow",
                 [](const HttpRequest&) { return HttpResponse::text("late").withDelay(200); });
    // A 200 ms delay stays within the 2 s inactivity limit.
    const HttpReply reply = get("/slow", HttpOptions{.inactivityTimeout = 2000ms});
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(reply.text(), "late");
}

TEST_F(HttpClientTest, BodyOverTheRequestLimitFailsAndOneWithinArrivesWhole) {
    // A few megabytes arrive in many pieces; each byte's place shows nothing was lost or moved.
    QByteArray big(3 << 20, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 23);
    server.route("/big", [big](const HttpRequest&) { return HttpResponse::text(big); });
    struct Row {
        const char* name;
        qint64 limit;
        bool fits;
    };
    // The cap includes its bound: a limit equal to the body size fits, and one byte less fails.
    const Row rows[] = {
        {"far above", qint64(1) << 30, true},
        {"exactly the body", big.size(), true},
        {"one byte short", big.size() - 1, false},
        {"tiny", 1024, false},
    };
    for (const auto& row : rows) {
        // Each row runs on both paths, the calling thread and the network thread.
        for (const bool onThread : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (onThread ? ", on the network thread" : ""));
            const HttpOptions options{.maxBodyBytes = row.limit};
            const HttpReply reply = onThread ? getOnThread("/big", options) : get("/big", options);
            EXPECT_EQ(reply.ok(), row.fits);
            EXPECT_EQ(reply.tooLarge, !row.fits);
            if (row.fits)
                EXPECT_TRUE(reply.body == big);
            else
                EXPECT_TRUE(reply.body.isEmpty());
            // An oversized body must come with a non-empty failure() text.
            EXPECT_FALSE(reply.failure().isEmpty() && !row.fits);
        }
    }
    // Requests that set no limit get the small default.
    EXPECT_EQ(HttpOptions{}.maxBodyBytes, kDefaultMaxBodyBytes);
}

TEST_F(HttpClientTest, CancellationEndsARequestAtOnceAndFailsLaterOnes) {
    server.setOverride([](const HttpRequest&) { return HttpResponse::hang(); });
    auto cancellation = std::make_shared<Cancellation>();
    HttpOptions options{.cancellation = cancellation};
    std::optional<HttpReply> reply;
    auto task = [&]() -> QCoro::Task<> { reply = co_await http.get(server.url("/any"), options); };
    auto running = task();
    // Waits until the request has reached the server, so the cancel hits a running request rather
    // than one not yet sent.
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    QElapsedTimer timer;
    timer.start();
    cancellation->cancel();
    ASSERT_TRUE(testing::waitUntil([&] { return reply.has_value(); }, 10s));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(reply->cancelled);
    EXPECT_FALSE(reply->ok());
    // An ending caused by cancellation is not reported as a time-out.
    EXPECT_FALSE(reply->timedOut);

    // The token is already cancelled, so this request is never sent and the server count stays at
    // 1.
    const HttpReply later = get("/any", options);
    EXPECT_TRUE(later.cancelled);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpClientTest, RequestOnTheNetworkThreadIsCancelledFromTheCallersThread) {
    server.setOverride([](const HttpRequest&) { return HttpResponse::hang(); });
    auto cancellation = std::make_shared<Cancellation>();
    std::optional<HttpThread::Answer> answer;
    const HttpOptions options{.cancellation = cancellation};
    auto task = [&]() -> QCoro::Task<> {
        // The request runs on HttpThread's thread; cancel() below is called from this thread.
        answer = co_await lists.get(server.url("/any"), options);
    };
    auto running = task();
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    QElapsedTimer timer;
    timer.start();
    cancellation->cancel();
    ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }, 10s));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(answer->reply.cancelled);
    EXPECT_TRUE(answer->body.empty());
    // The already-cancelled token also stops the thread path before anything is sent.
    EXPECT_TRUE(getOnThread("/any", options).cancelled);
    EXPECT_EQ(server.requestCount(), 1);
}

// The cap counts what arrives, also from a server that stalls before its announced end.
TEST_F(HttpClientTest, BodyPastTheCapFailsAndADownloadGoesToItsSink) {
    const QByteArray body(5000, 'x');
    server.route("/sized", [&](const HttpRequest&) { return HttpResponse::text(body); });
    server.route("/cut", [&](const HttpRequest&) {
        // The response announces 5000 bytes but stops after 4500. That is past the 4096 cap before
        // the stall, so the reply is tooLarge and not timed out.
        return HttpResponse::stalled(HttpResponse::text(body), 4500);
    });
    HttpOptions capped;
    capped.maxBodyBytes = 4096;
    for (const char* path : {"/sized", "/cut"}) {
        SCOPED_TRACE(path);
        const HttpReply reply = get(path, capped);
        EXPECT_FALSE(reply.ok());
        EXPECT_TRUE(reply.tooLarge);
        EXPECT_FALSE(reply.timedOut);
    }
    // A cap equal to the 5000-byte body lets the reply through.
    capped.maxBodyBytes = body.size();
    EXPECT_TRUE(get("/sized", capped).ok());

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // A download writes the body into the sink and leaves reply.body empty.
    const auto reply = testing::runTask(http.download(server.url("/sized"), &sink), 10s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->ok());
    EXPECT_TRUE(reply->body.isEmpty());
    EXPECT_EQ(sink.data(), body);
}

// Cancels as soon as the first piece of the body is handed on, i.e. inside the reply's reading.
class CancellingSink : public QBuffer {
public:
    explicit CancellingSink(std::shared_ptr<Cancellation> cancellation)
        : m_cancellation(std::move(cancellation)) {
        // Opens itself for writing on construction, so a download can write into it straight away.
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 writeData(const char* data, qint64 size) override {
        // Cancels before storing the data, so the cancellation fires from inside the first write
        // of the reply's body.
        m_cancellation->cancel();
        return QBuffer::writeData(data, size);
    }

private:
    std::shared_ptr<Cancellation> m_cancellation;
};

// A caps or cancellation that fires while the reply is read ends the request; the caller, resumed
// with its answer, may at once destroy the client that made it (as the updater does).
TEST_F(HttpClientTest, AnAbortWhileReadingLetsTheCallerEndItsClient) {
    // The body is 4 MiB; capped rows allow 1 MiB and the others 64 MiB.
    const QByteArray big(4 << 20, 'x');
    server.route("/sized", [&](const HttpRequest&) { return HttpResponse::text(big); });
    server.route("/chunked", [&](const HttpRequest&) {
        HttpResponse chunked = HttpResponse::text(big);
        chunked.chunked = true;
        return chunked;
    });
    server.route("/hang", [](const HttpRequest&) { return HttpResponse::hang(); });
    struct Row {
        const char* name;
        const char* path;
        bool capped;
        bool cancelWhileReading;
        bool destroyWhileRunning;
    };
    const Row rows[] = {
        {"length over the cap", "/sized", true, false, false},
        {"chunked past the cap", "/chunked", true, false, false},
        {"cancelled while the body arrives", "/chunked", false, true, false},
        {"client destroyed while waiting", "/hang", false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto client = std::make_unique<HttpClient>();
        auto cancellation = std::make_shared<Cancellation>();
        HttpOptions options{.maxBodyBytes = row.capped ? qint64(1) << 20 : qint64(64) << 20};
        // Every row writes into this sink, but its cancel() only ends the request in the row whose
        // options carry the same token.
        CancellingSink sink(cancellation);
        if (row.cancelWhileReading)
            options.cancellation = cancellation;
        std::optional<HttpReply> reply;
        bool clientGone = false;
        auto task = [&]() -> QCoro::Task<> {
            reply = co_await client->download(server.url(row.path), &sink, options);
            // The client is destroyed from inside the resumed caller, before clientGone is set;
            // the row passes only if that does not crash.
            client.reset();
            clientGone = true;
        };
        auto running = task();
        // The client is destroyed while its request hangs; the waiting caller must still receive a
        // reply, marked cancelled.
        if (row.destroyWhileRunning) {
            ASSERT_TRUE(server.waitForRequests(1, 10000));
            client.reset();
        }
        ASSERT_TRUE(testing::waitUntil([&] { return reply.has_value(); }, 10s));
        EXPECT_TRUE(clientGone || row.destroyWhileRunning);
        EXPECT_FALSE(reply->ok());
        EXPECT_EQ(reply->tooLarge, row.capped);
        // Capped rows end as tooLarge; the others end as cancelled.
        EXPECT_EQ(reply->cancelled, !row.capped);
        // Clearing the records lets the next row's waitForRequests(1) wait for that row's own
        // request.
        server.clearRequests();
    }
    // The network thread ends with a request still running.
    {
        // The thread object is destroyed at the end of this block with its request still hanging;
        // the test only requires that this ends without a crash or hang.
        HttpThread thread;
        std::optional<HttpThread::Answer> answer;
        auto task = [&]() -> QCoro::Task<> {
            answer = co_await thread.get(server.url("/hang"), {});
        };
        auto running = task();
        ASSERT_TRUE(server.waitForRequests(1, 10000));
    }
}

}  // namespace
}  // namespace vexaro

// Freed memory is overwritten, so a use after free inside the (uninstrumented) toolkit crashes
// the test instead of passing unseen.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    // Each freed block has up to 65536 bytes overwritten with the fill byte, so stale data read
    // after a free no longer looks valid.
    return "max_free_fill_size=65536:free_fill_byte=190";
}
#endif

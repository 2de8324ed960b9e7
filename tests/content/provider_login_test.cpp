/*
 * Tests how provider playlist URLs are split into a server, a username and a password, and how the
 * login check against the provider's player_api.php behaves. A table test sends many URL shapes
 * through parsePlaylistUrl and compares the fields and the rebuilt API URL. The fixture starts a
 * loopback server whose /player_api.php route returns the mutable `answer` member. Its check
 * helper runs ProviderLogin::checkIsXtreme to completion and records the expiry that the login
 * passes to its callback. Logins write the global AppConstants values, so SetUp puts TIME_OFFSET
 * back to 0 before every test.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>

#include "loopback_http_server.h"
#include "repositories/playlist/provider_login.h"
#include "shared/http/http_client.h"
#include "shared/utils/app_constants.h"
#include "support/test_support.h"

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using loopback::HttpRequest;
using loopback::HttpResponse;
using loopback::LoopbackHttpServer;

TEST(ParsePlaylistUrl, Table) {
    struct Row {
        const char* url;
        const char* server;
        const char* user;
        const char* pass;
        const char* api;
    };
    const Row rows[] = {
        {"http://h.example:8080/get.php?username=bob&password=pw&type=m3u_plus",
         "http://h.example:8080", "bob", "pw",
         "http://h.example:8080/player_api.php?username=bob&password=pw"},
        {"http://h.example:8080/folder/get.php?username=bob&password=pw",
         "http://h.example:8080/folder", "bob", "pw",
         "http://h.example:8080/folder/player_api.php?username=bob&password=pw"},
        {"https://h.example/a/b/get.php?username=u&password=p", "https://h.example/a", "u", "p",
         "https://h.example/a/player_api.php?username=u&password=p"},
        // Names in any case; a name counts with its first value, and an empty one is skipped.
        {"http://h.example/get.php?username=&Username=ann&PASSWORD=x&password=&username=zed",
         "http://h.example", "ann", "x", "http://h.example/player_api.php?username=ann&password=x"},
        {"http://h.example/get.php?username=a&username=b&password=p", "http://h.example", "a", "p",
         "http://h.example/player_api.php?username=a&password=p"},
        // Form decoding in, percent-encoding out.
        {"http://h.example/get.php?username=a+b&password=p%26q%2Bx%23y", "http://h.example", "a b",
         "p&q+x#y", "http://h.example/player_api.php?username=a%20b&password=p%26q%2Bx%23y"},
        {"http://h.example:25461/playlist/bob/pw/m3u_plus?output=ts", "http://h.example:25461",
         "bob", "pw", "http://h.example:25461/player_api.php?username=bob&password=pw"},
        {"http://h.example/playlist/bob/", "http://h.example", "bob", "",
         "http://h.example/player_api.php?username=bob&password="},
        {"http://h.example/lists/tv.m3u", "http://h.example/lists/tv.m3u", "", "",
         "http://h.example/lists/tv.m3u/player_api.php?username=&password="},
    };
    for (const auto& row : rows) {
        // Labels each failing expectation with the row's URL, so a failure in the loop names the
        // row that caused it.
        SCOPED_TRACE(row.url);
        const auto account = parsePlaylistUrl(QString::fromUtf8(row.url));
        ASSERT_TRUE(account.has_value());
        EXPECT_EQ(account->server.toStdString(), row.server);
        EXPECT_EQ(account->username.toStdString(), row.user);
        EXPECT_EQ(account->password.toStdString(), row.pass);
        // The API URL is the server plus /player_api.php, with both credentials percent-encoded
        // again, so "a b" goes out as a%20b.
        EXPECT_EQ(playerApiUrl(*account).toStdString(), row.api);
    }
    // Without the slash after the username the path form does not match, while "/playlist/bob/"
    // gives bob with an empty password.
    EXPECT_FALSE(parsePlaylistUrl(QStringLiteral("http://h.example/playlist/bob")).has_value());
}

class ProviderLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The route below reads `answer` when each request arrives, so a test can replace `answer`
        // after SetUp.
        ASSERT_TRUE(server.listen());
        server.route(QStringLiteral("/player_api.php"),
                     [this](const HttpRequest&) { return answer; });
        AppConstants::TIME_OFFSET = 0;
    }

    // The provider's wall clock runs `ahead` seconds before the true time, as in another zone.
    static QJsonObject account(qint64 ahead) {
        // The provider's wall clock is now plus `ahead`, formatted as UTC, while timestamp_now
        // stays the true epoch. With ahead 7200, the login should set TIME_OFFSET to about -7200.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString wall = QDateTime::fromSecsSinceEpoch(now + ahead, QTimeZone::utc())
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return QJsonObject{
            {"user_info", QJsonObject{{"username", "bob"}, {"exp_date", "1767225600"}}},
            {"server_info", QJsonObject{{"time_now", wall}, {"timestamp_now", now}}}};
    }

    bool check(const QString& url) {
        ProviderLogin login(http, [this](const QString& date) { expiry = date; });
        // value_or(false) counts a task that ends without a value as a failed login.
        return testing::runTask(login.checkIsXtreme(url)).value_or(false);
    }

    LoopbackHttpServer server;
    HttpClient http;
    HttpResponse answer = HttpResponse::json(account(0));
    QString expiry;
};

// Runs with TZ=UTC, so the local reading of the provider's clock is UTC.
TEST_F(ProviderLoginTest, SetsTimeOffsetAndHandsOnTheExpiry) {
    answer = HttpResponse::json(account(7200));
    ASSERT_TRUE(check(server.baseUrl() + "/get.php?username=bob&password=pw"));
    // The tolerance of 2 allows for seconds that tick between building the answer and the login
    // reading its own clock.
    EXPECT_NEAR(AppConstants::TIME_OFFSET, -7200, 2);
    EXPECT_EQ(expiry.toStdString(), "1767225600");
    // The get.php URL has no folder, so the stored server is the bare base URL.
    EXPECT_EQ(AppConstants::SERVER_URL, server.baseUrl());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().header("User-Agent").toStdString(), "Vexaro");
}

TEST_F(ProviderLoginTest, PasswordWithSpecialCharactersArrivesIntact) {
    // In the path form, %20 decodes to a space and a "+" stays literal, unlike the query form
    // where "+" means a space.
    ASSERT_TRUE(check(server.baseUrl() + "/playlist/b%20ob/a%26b+c%23d/m3u"));
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.requests().first();
    EXPECT_EQ(request.queryValue("username").toStdString(), "b ob");
    EXPECT_EQ(request.queryValue("password").toStdString(), "a&b+c#d");
    EXPECT_EQ(AppConstants::PASSWORD.toStdString(), "a&b+c#d");
}

// Each row is an answer that is not an account, including a valid account sent with status 500;
// every row must fail the login.
TEST_F(ProviderLoginTest, AnswersThatAreNoAccountFail) {
    struct Row {
        const char* name;
        HttpResponse response;
    };
    const Row rows[] = {
        {"user_info without server_info",
         HttpResponse::json(QJsonObject{{"user_info", QJsonObject{}}})},
        {"server_info null",
         HttpResponse::json(QByteArray(R"({"user_info":{},"server_info":null})"))},
        {"unreadable time_now",
         HttpResponse::json(QByteArray(
             R"({"user_info":{},"server_info":{"time_now":"soon","timestamp_now":1}})"))},
        {"missing timestamp_now",
         HttpResponse::json(
             QByteArray(R"({"user_info":{},"server_info":{"time_now":"2026-01-01 10:00:00"}})"))},
        {"a JSON array", HttpResponse::json(QByteArray("[]"))},
        {"HTML error page", HttpResponse::html("<html>Forbidden</html>", 403)},
        {"account JSON with status 500", HttpResponse::json(account(0), 500)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answer = row.response;
        // Setting 42 before each row lets the next check show that the failed login wrote no
        // offset.
        AppConstants::TIME_OFFSET = 42;
        EXPECT_FALSE(check(server.baseUrl() + "/get.php?username=bob&password=pw"));
        EXPECT_EQ(AppConstants::TIME_OFFSET, 42);
    }
}

TEST_F(ProviderLoginTest, AccountIsReadWhateverContentTypeItIsLabelledWith) {
    for (const char* type : {"application/json", "text/html; charset=UTF-8", "text/plain",
                             "application/octet-stream", ""}) {
        SCOPED_TRACE(type);
        answer = HttpResponse::text(QJsonDocument(account(3600)).toJson(), type);
        // The offset and expiry are reset on every pass, so each content type proves its own
        // write.
        AppConstants::TIME_OFFSET = 0;
        expiry.clear();
        EXPECT_TRUE(check(server.baseUrl() + "/get.php?username=bob&password=pw"));
        EXPECT_NEAR(AppConstants::TIME_OFFSET, -3600, 2);
        EXPECT_EQ(expiry.toStdString(), "1767225600");
    }
}

TEST_F(ProviderLoginTest, CancelledLoginTouchesNoValue) {
    // The 300 ms delay keeps the request in flight, so the cancel lands after the server has seen
    // the request but before the answer arrives.
    answer = HttpResponse::json(account(7200)).withDelay(300);
    auto cancellation = std::make_shared<Cancellation>();
    ProviderLogin login(http, [this](const QString& date) { expiry = date; });
    AppConstants::TIME_OFFSET = 42;
    std::optional<bool> result;
    // The coroutine writes `result` through a reference capture, and `running` keeps it alive
    // until waitUntil sees the result.
    auto task = [&]() -> QCoro::Task<> {
        result = co_await login.checkIsXtreme(
            server.baseUrl() + "/get.php?username=bob&password=pw", cancellation);
    };
    auto running = task();
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    cancellation->cancel();
    ASSERT_TRUE(testing::waitUntil([&] { return result.has_value(); }, 10s));
    EXPECT_FALSE(*result);
    EXPECT_EQ(AppConstants::TIME_OFFSET, 42);
    EXPECT_TRUE(expiry.isEmpty());
}

TEST_F(ProviderLoginTest, PlainM3UListFailsTheLogin) {
    const QString url = server.baseUrl() + "/lists/tv.m3u";
    EXPECT_FALSE(check(url));
    // A plain list still stores its URL as the server and empty credentials, yet it never asks
    // player_api.php.
    EXPECT_EQ(AppConstants::SERVER_URL, url);
    EXPECT_TRUE(AppConstants::USERNAME.isEmpty());
    EXPECT_TRUE(AppConstants::PASSWORD.isEmpty());
    EXPECT_EQ(server.requestCount(QStringLiteral("/player_api.php")), 0);
}

TEST_F(ProviderLoginTest, UnreadableUrlKeepsTheValues) {
    AppConstants::SERVER_URL = QStringLiteral("kept");
    // This URL cannot be parsed, so no global value is written and no request is sent.
    EXPECT_FALSE(check(QStringLiteral("http://h.example/playlist/only-user")));
    EXPECT_EQ(AppConstants::SERVER_URL.toStdString(), "kept");
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
}  // namespace vexaro

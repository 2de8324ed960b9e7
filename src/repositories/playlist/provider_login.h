#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "models/uri_queryt_model.h"

namespace vexaro {

class Cancellation;
class HttpClient;

// Server, user name and password found in a playlist URL. For a plain M3U list the server is
// the whole URL and the credentials are empty.
struct ProviderAccount {
    QString server;
    QString username;
    QString password;
};

// The query of a URL as form fields (percent escapes resolved, "+" read as a space), one entry
// per name in order of its first appearance, with its first value.
QList<UriQuerytModel> uriQueryParameters(const QString& query);

// Takes a playlist URL apart: a provider link (query with "username=" and "password="), a short
// "/playlist/<user>/<pass>" link, or else a plain M3U list. Nothing when the URL cannot be read.
std::optional<ProviderAccount> parsePlaylistUrl(const QString& url);

// server + "/player_api.php?username=" + user + "&password=" + pass. The credentials are
// percent-encoded so that "&", "+" or "#" in a password reach the provider as typed; ordinary
// credentials appear unchanged.
QString playerApiUrl(const ProviderAccount& account);

// The provider login of a playlist selection. Uses the portal client's HTTP client; the
// client must outlive this object.
class ProviderLogin {
public:
    // Receives the account's expiry date (the text of "exp_date") after a successful login.
    using ExpiryHandler = std::function<void(const QString& expDate)>;

    // The login's limits: 60 s to connect, 20 s of silence while sending or receiving, 90 s for
    // the whole request (an answer that trickles in is never silent for long).
    struct Timeouts {
        std::chrono::milliseconds connect = std::chrono::seconds(60);
        std::chrono::milliseconds inactivity = std::chrono::seconds(20);
        std::chrono::milliseconds total = std::chrono::seconds(90);
    };

    explicit ProviderLogin(HttpClient& http, ExpiryHandler onExpiry = {});

    void setExpiryHandler(ExpiryHandler onExpiry) { m_onExpiry = std::move(onExpiry); }
    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }

    // Sets SERVER_URL, USERNAME, PASSWORD and PLAYER_API_URL from `url` (left as they were when
    // the URL cannot be read), then logs in. True when the provider accepted the account.
    // Once `cancellation` fires the login ends false without touching any value.
    QCoro::Task<bool> checkIsXtreme(QString url,
                                    std::shared_ptr<Cancellation> cancellation = nullptr);

    // Asks PLAYER_API_URL for the account. On an answer with "user_info" and "server_info" sets
    // TIME_OFFSET, hands on the expiry date and returns true; any failure returns false. The
    // answer is read as JSON whatever content type it is labelled with.
    QCoro::Task<bool> login(std::shared_ptr<Cancellation> cancellation = nullptr);

private:
    HttpClient& m_http;
    ExpiryHandler m_onExpiry;
    Timeouts m_timeouts;
};

}  // namespace vexaro

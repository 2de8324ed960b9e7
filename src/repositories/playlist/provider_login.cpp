/*
 * Reads provider accounts out of playlist URLs and logs in to them. uriQueryParameters decodes a
 * query as form fields, and parsePlaylistUrl uses it to tell a provider link from a short
 * /playlist/ link or a plain M3U URL. ProviderLogin::checkIsXtreme writes the parsed account into
 * the shared AppConstants values and then calls login, which reads PLAYER_API_URL back from them,
 * so those values must be set before login runs. A successful login also sets TIME_OFFSET and
 * passes exp_date to the expiry handler.
 */
#include "repositories/playlist/provider_login.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "models/json_reader.h"
#include "shared/http/http_client.h"
#include "shared/utils/app_constants.h"

namespace vexaro {

namespace {

QString formDecode(QStringView text) {
    QByteArray bytes = text.toUtf8();
    // Plus signs become spaces before percent decoding, so an escaped "%2B" still ends as a
    // literal plus.
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

QString encodeCredential(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

QList<UriQuerytModel> uriQueryParameters(const QString& query) {
    QList<UriQuerytModel> out;
    QSet<QString> seen;
    for (const QStringView pair : QStringView(query).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString key = formDecode(eq < 0 ? pair : pair.left(eq));
        // A repeated name keeps its first value: "a=1&a=2&b" gives a=1 and b with an empty value.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append({key, eq < 0 ? QString() : formDecode(pair.mid(eq + 1))});
    }
    return out;
}

std::optional<ProviderAccount> parsePlaylistUrl(const QString& url) {
    ProviderAccount account;
    if (url.contains(u"username=") && url.contains(u"password=")) {
        const QUrl uri(url);
        if (!uri.isValid())
            return std::nullopt;
        // The server is scheme, host, optional port, and the first path segment when another
        // follows it.
        account.server = uri.scheme() + QStringLiteral("://") + uri.host(QUrl::FullyEncoded);
        if (uri.port() >= 0)
            account.server += u':' + QString::number(uri.port());
        // "/panel/get.php" splits into "", "panel", "get.php", so the server gains "/panel"; a
        // bare "/get.php" gives only two pieces and adds nothing.
        const QStringList parts = uri.path(QUrl::FullyEncoded).split(u'/');
        if (parts.size() > 2 && !parts[1].isEmpty())
            account.server += u'/' + parts[1];
        for (const auto& parameter : uriQueryParameters(uri.query(QUrl::FullyEncoded))) {
            // An empty value never overwrites a credential taken from an earlier parameter.
            if (parameter.value.isEmpty())
                continue;
            const QString name = parameter.key.toLower();
            if (name == u"username")
                account.username = parameter.value;
            else if (name == u"password")
                account.password = parameter.value;
        }
        return account;
    }
    if (const qsizetype at = url.indexOf(u"/playlist/"); at >= 0) {
        account.server = url.left(at);
        const QStringList pieces = url.mid(at + 10).split(u'/');
        if (pieces.size() < 2)
            return std::nullopt;
        // Path pieces may carry percent escapes; they are encoded again where they enter a URL.
        account.username = QUrl::fromPercentEncoding(pieces[0].toUtf8());
        account.password = QUrl::fromPercentEncoding(pieces[1].toUtf8());
        return account;
    }
    account.server = url;
    return account;
}

QString playerApiUrl(const ProviderAccount& account) {
    return account.server + QStringLiteral("/player_api.php?username=") +
           encodeCredential(account.username) + QStringLiteral("&password=") +
           encodeCredential(account.password);
}

ProviderLogin::ProviderLogin(HttpClient& http, ExpiryHandler onExpiry)
    : m_http(http), m_onExpiry(std::move(onExpiry)) {}

QCoro::Task<bool> ProviderLogin::checkIsXtreme(QString url,
                                               std::shared_ptr<Cancellation> cancellation) {
    const auto account = parsePlaylistUrl(url);
    // Cancellation is checked before any shared value is written, so a superseded selection leaves
    // the previous account in place.
    if (!account || (cancellation && cancellation->isCancelled()))
        co_return false;
    AppConstants::SERVER_URL = account->server;
    AppConstants::USERNAME = account->username;
    AppConstants::PASSWORD = account->password;
    AppConstants::PLAYER_API_URL = playerApiUrl(*account);
    co_return co_await login(std::move(cancellation));
}

QCoro::Task<bool> ProviderLogin::login(std::shared_ptr<Cancellation> cancellation) {
    HttpOptions options;
    options.connectTimeout = m_timeouts.connect;
    options.inactivityTimeout = m_timeouts.inactivity;
    options.totalTimeout = m_timeouts.total;
    options.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    options.cancellation = cancellation;
    const HttpReply reply = co_await m_http.get(QUrl(AppConstants::PLAYER_API_URL), options);
    if (!reply.ok() || (cancellation && cancellation->isCancelled()))
        co_return false;
    // Many panels label their JSON text/html.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return false;
    const QJsonObject answer = document.object();
    const QJsonValue userInfo = answer.value(QLatin1String("user_info"));
    const QJsonValue serverInfo = answer.value(QLatin1String("server_info"));
    // Both sections must be present and non-null, but only server_info must be an object; a
    // non-object user_info still logs in, without an expiry date.
    if (userInfo.isUndefined() || userInfo.isNull() || serverInfo.isUndefined() ||
        serverInfo.isNull())
        co_return false;
    if (!serverInfo.isObject())
        co_return false;

    JsonReader server(serverInfo.toObject());
    // time_now carries no zone and is read as local time; the offset is timestamp_now minus that
    // reading, e.g. -3600 when the text reads one hour later than the timestamp.
    const QDateTime wallClock =
        QDateTime::fromString(server.textOf("time_now"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    bool readable = false;
    const qint64 timestamp = server.textOf("timestamp_now").toLongLong(&readable);
    if (!wallClock.isValid() || !readable || !server.ok())
        co_return false;
    AppConstants::TIME_OFFSET = timestamp - wallClock.toSecsSinceEpoch();

    if (userInfo.isObject()) {
        const QJsonValue expiry = userInfo.toObject().value(QLatin1String("exp_date"));
        if (!expiry.isUndefined() && !expiry.isNull() && m_onExpiry) {
            JsonReader user(userInfo.toObject());
            const QString text = user.textOf("exp_date");
            // The handler is called only when the reader could take exp_date as text.
            if (user.ok())
                m_onExpiry(text);
        }
    }
    co_return true;
}

}  // namespace vexaro

#include "shared/http/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

namespace vexaro {

namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply)
            reply->deleteLater();
    }
};

QNetworkRequest makeRequest(const QUrl& url, const HttpOptions& options) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, HttpClient::userAgent());
    request.setTransferTimeout(static_cast<int>(options.inactivityTimeout.count()));
    for (const auto& [name, value] : options.headers)
        request.setRawHeader(name, value);
    return request;
}

}  // namespace

bool isJsonContentType(const QByteArray& contentType) {
    QByteArray type = contentType;
    if (const auto semicolon = type.indexOf(';'); semicolon >= 0)
        type.truncate(semicolon);
    type = type.trimmed().toLower();
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

bool HttpReply::isJson() const { return isJsonContentType(contentType); }

std::optional<QJsonDocument> HttpReply::json() const {
    if (!isJson())
        return std::nullopt;
    QJsonParseError error{};
    auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

HttpClient::HttpClient(HttpOptions defaults)
    : m_defaults(std::move(defaults)), m_manager(std::make_unique<QNetworkAccessManager>()) {}

HttpClient::~HttpClient() = default;

const QByteArray& HttpClient::userAgent() {
    static const QByteArray agent("Vexaro");
    return agent;
}

QCoro::Task<HttpReply> HttpClient::get(QUrl url, std::optional<HttpOptions> options) {
    const HttpOptions used = options.value_or(m_defaults);
    return send(m_manager->get(makeRequest(url, used)), used);
}

QCoro::Task<HttpReply> HttpClient::post(QUrl url, QByteArray body, QByteArray contentType,
                                        std::optional<HttpOptions> options) {
    const HttpOptions used = options.value_or(m_defaults);
    auto request = makeRequest(url, used);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return send(m_manager->post(request, body), used);
}

QCoro::Task<HttpReply> HttpClient::send(QNetworkReply* raw, HttpOptions options) {
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    HttpReply result;
    bool connectExpired = false;

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    if (options.connectTimeout.count() > 0) {
        QObject::connect(&connectTimer, &QTimer::timeout, reply.get(), [&connectExpired, r = reply.get()] {
            connectExpired = true;
            r->abort();
        });
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
        connectTimer.start(options.connectTimeout);
    }

    if (!reply->isFinished())
        co_await reply.get();
    connectTimer.stop();

    result.error = reply->error();
    result.timedOut = connectExpired || result.error == QNetworkReply::TimeoutError ||
                      (result.error == QNetworkReply::OperationCanceledError && options.inactivityTimeout.count() > 0);
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // An aborted reply is closed; reading it would only print a warning.
    if (reply->isOpen())
        result.body = reply->readAll();
    co_return result;
}

}  // namespace vexaro

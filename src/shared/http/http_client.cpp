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

QCoro::Task<HttpReply> HttpClient::download(QUrl url, QIODevice* sink, std::optional<HttpOptions> options) {
    const HttpOptions used = options.value_or(m_defaults);
    return send(m_manager->get(makeRequest(url, used)), used, sink);
}

QCoro::Task<HttpReply> HttpClient::send(QNetworkReply* raw, HttpOptions options, QIODevice* sink) {
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    HttpReply result;
    bool connectExpired = false;
    bool sinkFailed = false;
    qint64 received = 0;

    // Taken as it arrives, so a cap holds however the server sends (or mis-announces) its body.
    auto take = [&, r = reply.get()] {
        const QByteArray chunk = r->readAll();
        received += chunk.size();
        if (options.maxBytes > 0 && received > options.maxBytes) {
            result.tooLarge = true;
            r->abort();
            return;
        }
        if (!sink) {
            result.body += chunk;
        } else if (sink->write(chunk) != chunk.size()) {
            sinkFailed = true;
            r->abort();
        }
    };
    const QMetaObject::Connection taking = QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);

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

    // An aborted reply is closed; reading it would only print a warning.
    if (reply->isOpen() && !result.tooLarge && !sinkFailed)
        take();
    QObject::disconnect(taking);
    result.error = reply->error();
    if (sinkFailed && result.error == QNetworkReply::NoError)
        result.error = QNetworkReply::UnknownContentError;
    const bool aborted = result.tooLarge || sinkFailed;
    result.timedOut = !aborted && (connectExpired || result.error == QNetworkReply::TimeoutError ||
                                   (result.error == QNetworkReply::OperationCanceledError &&
                                    options.inactivityTimeout.count() > 0));
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    co_return result;
}

}  // namespace vexaro

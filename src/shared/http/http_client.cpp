#include "shared/http/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <limits>
#include <memory>
#include <utility>

#include <QCoroNetworkReply>

namespace vexaro {

namespace {

constexpr qint64 kParserSlack = 64;
// How far the network thread reads ahead of us: each hand-over to the calling thread then
// copies at most this much, so a fast peer never stalls that thread with one huge copy.
constexpr qint64 kReadAhead = qint64(1) << 20;

// The reply may go with its manager first (the client destroyed while it runs).
struct ReplyGuard {
    QPointer<QNetworkReply> reply;
    ~ReplyGuard() {
        if (reply)
            reply->deleteLater();
    }
};

// Resumes the awaiting coroutine from the event loop, never inside the reply's own signal: an
// abort() (a cap, a cancellation, a time-out) thus returns before the coroutine runs on, which
// may end its caller and the client with its replies.
class Finished {
public:
    Finished(QNetworkReply* reply, QObject* context) : m_reply(reply), m_context(context) {}
    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed] {
            if (std::exchange(*resumed, true))
                return;
            handle.resume();
        };
        QObject::connect(m_reply, &QNetworkReply::finished, m_context, resume,
                         Qt::QueuedConnection);
        QObject::connect(m_reply, &QObject::destroyed, m_context, resume, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> m_reply;
    QObject* m_context;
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

// Running requests end as cancelled; their coroutines resume from the event loop.
HttpClient::~HttpClient() { abortAll(); }

const QByteArray& HttpClient::userAgent() {
    static const QByteArray agent("Vexaro");
    return agent;
}

void HttpClient::abortAll() {
    for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>())
        reply->abort();
}

QCoro::Task<HttpReply> HttpClient::get(QUrl url, std::optional<HttpOptions> options) {
    const HttpOptions used = options.value_or(m_defaults);
    return send([this, request = makeRequest(url, used)] { return m_manager->get(request); }, used);
}

QCoro::Task<HttpReply> HttpClient::post(QUrl url, QByteArray body, QByteArray contentType,
                                        std::optional<HttpOptions> options) {
    const HttpOptions used = options.value_or(m_defaults);
    auto request = makeRequest(url, used);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return send([this, request, body = std::move(body)] { return m_manager->post(request, body); },
                used);
}

QCoro::Task<HttpReply> HttpClient::download(QUrl url, QIODevice* sink,
                                            std::optional<HttpOptions> options) {
    const HttpOptions used = options.value_or(m_defaults);
    return send([this, request = makeRequest(url, used)] { return m_manager->get(request); }, used,
                sink);
}

QCoro::Task<HttpReply> HttpClient::send(std::function<QNetworkReply*()> start, HttpOptions options,
                                        QIODevice* sink) {
    HttpReply result;
    // Checked before the request exists: once made, the network stack may send it at once.
    if (options.cancellation && options.cancellation->isCancelled()) {
        result.error = QNetworkReply::OperationCanceledError;
        result.cancelled = true;
        co_return result;
    }
    const ReplyGuard reply{start()};
    QNetworkReply* r = reply.reply.data();
    const QPointer<QNetworkReply> alive = r;
    r->setReadBufferSize(kReadAhead);

    // The connections below end with this frame, whatever the reply does later.
    QObject scope;
    bool connectExpired = false;
    bool tooLarge = false;
    bool cancelled = false;
    bool sinkFailed = false;
    qint64 sunk = 0;  // bytes handed to the sink
    const qint64 cap =
        options.maxBodyBytes > 0 ? options.maxBodyBytes : std::numeric_limits<qsizetype>::max();
    QByteArray body;

    QElapsedTimer clock;
    clock.start();
    bool totalExpired = false;
    bool tooSlow = false;
    auto received = [&] { return sink ? sunk : qint64(body.size()); };

    QTimer totalTimer;
    totalTimer.setSingleShot(true);
    if (options.totalTimeout.count() > 0) {
        QObject::connect(&totalTimer, &QTimer::timeout, &scope, [&totalExpired, alive] {
            totalExpired = true;
            if (alive)
                alive->abort();
        });
        totalTimer.start(options.totalTimeout);
    }
    // Body bytes taken at the ticks of the last rate window: (ms since the start, bytes).
    std::deque<std::pair<qint64, qint64>> samples;
    const qint64 window = options.rateWindow.count();
    QTimer rateTimer;
    if (options.minimumBytesPerSecond > 0 && window > 0) {
        rateTimer.setInterval(int(std::max<qint64>(window / 10, 10)));
        QObject::connect(&rateTimer, &QTimer::timeout, &scope, [&] {
            const qint64 now = clock.elapsed();
            samples.emplace_back(now, received());
            while (samples.size() > 1 && samples[1].first <= now - window)
                samples.pop_front();
            const auto [then, bytes] = samples.front();
            const qint64 span = now - then;
            if (span >= window &&
                (received() - bytes) * 1000 < options.minimumBytesPerSecond * span) {
                tooSlow = true;
                if (alive)
                    alive->abort();
            }
        });
    }
    bool answered = false;

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    if (options.connectTimeout.count() > 0) {
        QObject::connect(&connectTimer, &QTimer::timeout, &scope, [&connectExpired, alive] {
            connectExpired = true;
            if (alive)
                alive->abort();
        });
        QObject::connect(r, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
        connectTimer.start(options.connectTimeout);
    }
    QObject::connect(r, &QNetworkReply::metaDataChanged, &scope, [&] {
        // A length above the limit fails before any of the body is taken; a plausible one is
        // reserved once, so the body never moves while it grows.
        bool known = false;
        const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!std::exchange(answered, true)) {
            const bool announced = known && length >= 0;
            if (options.totalTimeout.count() > 0 && !announced &&
                options.totalTimeoutWithoutLength.count() > 0) {
                const qint64 allowed = options.totalTimeoutWithoutLength.count();
                totalTimer.start(int(std::clamp<qint64>(allowed - clock.elapsed(), 0,
                                                        std::numeric_limits<int>::max())));
            } else if (options.totalTimeout.count() > 0 && options.totalTimeoutBytesPerSecond > 0) {
                const qint64 due = std::max<qint64>(announced ? length : options.maxBodyBytes, 0);
                const qint64 allowed =
                    options.totalTimeout.count() + due * 1000 / options.totalTimeoutBytesPerSecond;
                totalTimer.start(int(std::clamp<qint64>(allowed - clock.elapsed(), 0,
                                                        std::numeric_limits<int>::max())));
            }
            if (options.minimumBytesPerSecond > 0 && window > 0) {
                samples.emplace_back(clock.elapsed(), received());
                rateTimer.start();
            }
        }
        if (!known || length < 0)
            return;
        if (length > cap) {
            tooLarge = true;
            r->abort();
        } else if (auto* sized = dynamic_cast<ExpectsLength*>(sink)) {
            sized->expectLength(length);
        } else if (!sink && length + kParserSlack > body.capacity()) {
            // A little room past the end lets a parser that reads ahead (simdjson) take the
            // body in place instead of copying it into a larger buffer.
            body.reserve(qsizetype(length + kParserSlack));
        }
    });
    // Takes what has arrived in place into the body: small copies as the data comes, none of
    // the whole at the end.
    auto drain = [&] {
        while (!tooLarge && !cancelled && !sinkFailed) {
            const qint64 available = r->bytesAvailable();
            if (available <= 0)
                return;
            if ((sink ? sunk : body.size()) + available > cap) {
                tooLarge = true;
                r->abort();
                return;
            }
            if (sink) {
                // A download keeps nothing in memory: each piece goes straight on.
                const QByteArray chunk = r->read(available);
                sunk += chunk.size();
                if (sink->write(chunk) != chunk.size()) {
                    sinkFailed = true;
                    r->abort();
                }
                if (chunk.isEmpty())
                    return;
                continue;
            }
            const qsizetype at = body.size();
            body.resize(at + qsizetype(available));
            const qint64 got = r->read(body.data() + at, available);
            body.resize(at + qsizetype(std::max<qint64>(got, 0)));
            if (got <= 0)
                return;
        }
    };
    QObject::connect(r, &QIODevice::readyRead, &scope, drain);
    if (options.cancellation) {
        QObject::connect(options.cancellation.get(), &Cancellation::cancelled, &scope,
                         [&cancelled, alive] {
                             cancelled = true;
                             if (alive)
                                 alive->abort();
                         });
        // Cancelled from another thread between the first check and the connection.
        if (options.cancellation->isCancelled()) {
            cancelled = true;
            r->abort();
        }
    }

    co_await Finished(r, &scope);
    connectTimer.stop();
    totalTimer.stop();
    rateTimer.stop();
    if (!alive) {
        // Its client went first.
        result.error = QNetworkReply::OperationCanceledError;
        result.cancelled = true;
        co_return result;
    }
    // An aborted reply is closed; reading it would only print a warning.
    if (r->isOpen())
        drain();

    result.error = r->error();
    result.tooLarge = tooLarge;
    result.cancelled = cancelled;
    result.timedOut =
        !tooLarge && !cancelled &&
        (connectExpired || totalExpired || tooSlow || result.error == QNetworkReply::TimeoutError ||
         (result.error == QNetworkReply::OperationCanceledError &&
          options.inactivityTimeout.count() > 0));
    if ((tooLarge || sinkFailed) && result.error == QNetworkReply::NoError)
        result.error = QNetworkReply::UnknownContentError;
    if (sinkFailed)
        result.timedOut = false;
    result.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = r->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (!tooLarge && !cancelled)
        result.body = std::move(body);
    co_return result;
}

QString HttpReply::failure() const {
    if (tooLarge)
        return QStringLiteral("the answer is larger than the request allows");
    if (cancelled)
        return QStringLiteral("the request was cancelled");
    if (timedOut)
        return QStringLiteral("the request timed out");
    if (error != QNetworkReply::NoError)
        return QStringLiteral("network error %1").arg(int(error));
    if (!ok())
        return QStringLiteral("status %1").arg(status);
    return {};
}

}  // namespace vexaro

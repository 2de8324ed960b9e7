#include "media/secure_redirects.h"

#include "media/player_core.h"
#include "shared/config/app_teardown.h"
#include "shared/http/redirect_hop.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vexaro::media {

namespace {

// Fails in the engine's stream layer without a connection: no stream handles this scheme.
constexpr char kRefusedAddress[] = "vexaro-refused://redirect";

// What the network thread may read of a body before the headers are seen and the request ended.
constexpr qint64 kReadAhead = 4096;

// Resolutions under way, each with a network manager (and its thread) on a player's event thread.
std::mutex g_mutex;
std::condition_variable g_ended;
int g_running = 0;
std::atomic<bool> g_closed = false;

// Ends the resolutions under way and waits until their managers are gone; later ones end at once.
void endResolutions() {
    std::unique_lock lock(g_mutex);
    g_closed = true;
    // Each one looks every 20 ms; its manager then waits for its own thread, which takes a moment.
    g_ended.wait_for(lock, std::chrono::seconds(30), [] { return g_running == 0; });
}

// Counts one resolution for as long as it lives; made before its manager, so it ends after it.
class Running {
public:
    Running() {
        AppTeardown::add(&endResolutions);
        std::lock_guard lock(g_mutex);
        m_counted = !g_closed;
        if (m_counted)
            ++g_running;
    }
    ~Running() {
        if (!m_counted)
            return;
        std::lock_guard lock(g_mutex);
        --g_running;
        g_ended.notify_all();
    }
    bool counted() const { return m_counted; }

private:
    bool m_counted = false;
};

struct HopAnswer {
    enum class Kind { heard, silent, cancelled };
    Kind kind = Kind::silent;
    int status = 0;
    QUrl location;
};

// Asks `at` once and ends the request as soon as its headers are in: a redirect's body is of no
// use, and the final address's body is the engine's to fetch.
HopAnswer askHop(QNetworkAccessManager& manager, const SecureRedirectRequest& request,
                 const QSslConfiguration& tls, const QUrl& at, const QDeadlineTimer& deadline) {
    HopAnswer answer;
    const qint64 left = deadline.remainingTime();
    if (left == 0)
        return answer;
    QNetworkRequest get = http::manualRedirectRequest(at);
    get.setTransferTimeout(int(left));
    if (!request.userAgent.isEmpty())
        get.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
    for (const auto& [name, value] : request.headers)
        get.setRawHeader(name, value);
    get.setSslConfiguration(tls);

    QEventLoop loop;
    const std::unique_ptr<QNetworkReply> reply(manager.get(get));
    reply->setReadBufferSize(kReadAhead);
    bool heard = false;
    bool cancelled = false;
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        heard = true;
        loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (g_closed.load() || (request.cancelled && request.cancelled())) {
            cancelled = true;
            loop.quit();
        }
    });
    poll.start();
    QTimer::singleShot(std::chrono::milliseconds(left), &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    if (cancelled) {
        answer.kind = HopAnswer::Kind::cancelled;
    } else if (heard || (reply->isFinished() && reply->error() == QNetworkReply::NoError)) {
        answer.kind = HopAnswer::Kind::heard;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    }
    reply->abort();
    return answer;
}

}  // namespace

SecureRedirect resolveSecureRedirects(const SecureRedirectRequest& request) {
    SecureRedirect result;
    const Running running;
    if (!running.counted()) {
        result.outcome = SecureRedirect::Outcome::cancelled;
        return result;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!request.caFile.isEmpty())
        tls.setCaCertificates(QSslCertificate::fromPath(request.caFile));
    const QDeadlineTimer deadline(request.limit);
    QNetworkAccessManager manager;
    QUrl at = request.url;
    for (int hops = 0;; ++hops) {
        const HopAnswer answer = askHop(manager, request, tls, at, deadline);
        if (answer.kind == HopAnswer::Kind::cancelled) {
            result.outcome = SecureRedirect::Outcome::cancelled;
            return result;
        }
        // Without an answer the engine asks that address itself and reports its own failure.
        const http::RedirectHop hop =
            answer.kind == HopAnswer::Kind::heard
                ? http::nextHop(at, answer.status, answer.location, hops, request.maxRedirects)
                : http::RedirectHop{};
        if (hop.kind == http::RedirectHop::Kind::refuse) {
            result.outcome = SecureRedirect::Outcome::refused;
            return result;
        }
        if (hop.kind == http::RedirectHop::Kind::answer) {
            if (at != request.url) {
                result.outcome = SecureRedirect::Outcome::moved;
                result.url = at;
            }
            return result;
        }
        at = hop.next;
    }
}

void refuseInsecureEntry(PlayerCore& core, const QString& path) {
    auto isHttps = [](const QString& address) {
        return address.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    };
    QString opened;
    {
        std::lock_guard lock(core.mutex);
        opened = core.lastOpened.address();
    }
    // A player opens one item at a time: any other address it loads came out of that item.
    if (!isHttps(path) && path != opened && isHttps(opened))
        core.setString("stream-open-filename", QString::fromLatin1(kRefusedAddress));
}

void followSecureRedirects(PlayerCore& core, const QString& path,
                           const QList<std::pair<QString, QString>>& headers) {
    SecureRedirectRequest request;
    request.url = QUrl(path);
    for (const auto& [name, value] : headers) {
        if (name.compare(QLatin1String("http-user-agent"), Qt::CaseInsensitive) == 0)
            request.userAgent = value.toUtf8();
        else
            request.headers.append({name.toUtf8(), value.toUtf8()});
    }
    // The same agent the engine's own request would carry.
    if (request.userAgent.isEmpty())
        request.userAgent = core.getString("user-agent").toUtf8();
    request.caFile = core.configuration.caFile;
    // A newer open, a disposal or the end of the event thread makes the answer moot.
    request.cancelled = [&core, path] {
        if (core.stopEvents.load())
            return true;
        std::lock_guard lock(core.mutex);
        return core.disposed || core.lastOpened.address() != path;
    };
    const SecureRedirect redirect = resolveSecureRedirects(request);
    if (redirect.outcome == SecureRedirect::Outcome::moved)
        core.setString("stream-open-filename", redirect.url.toString(QUrl::FullyEncoded));
    else if (redirect.outcome == SecureRedirect::Outcome::refused)
        core.setString("stream-open-filename", QString::fromLatin1(kRefusedAddress));
}

}  // namespace vexaro::media

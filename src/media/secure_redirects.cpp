#include "media/secure_redirects.h"

#include "media/player_core.h"
#include "shared/config/app_teardown.h"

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

bool isRedirectStatus(int status) { return status >= 300 && status < 400 && status != 304; }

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

}  // namespace

SecureRedirect resolveSecureRedirects(const SecureRedirectRequest& request) {
    SecureRedirect result;
    const Running running;
    if (!running.counted()) {
        result.outcome = SecureRedirect::Outcome::cancelled;
        return result;
    }
    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkRequest get(request.url);
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    get.setMaximumRedirectsAllowed(request.maxRedirects);
    get.setTransferTimeout(int(request.limit.count()));
    if (!request.userAgent.isEmpty())
        get.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
    for (const auto& [name, value] : request.headers)
        get.setRawHeader(name, value);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!request.caFile.isEmpty())
        tls.setCaCertificates(QSslCertificate::fromPath(request.caFile));
    get.setSslConfiguration(tls);

    const std::unique_ptr<QNetworkReply> reply(manager.get(get));
    bool answered = false;
    bool cancelled = false;
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        // A redirect being followed is no answer yet.
        if (isRedirectStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
            return;
        answered = true;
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
    QTimer::singleShot(request.limit, &loop, &QEventLoop::quit);
    if (!reply->isFinished() && !answered)
        loop.exec();

    const QNetworkReply::NetworkError error = reply->error();
    const QUrl last = reply->url();
    // Only the headers were wanted: the engine asks for the body itself.
    reply->abort();
    if (cancelled) {
        result.outcome = SecureRedirect::Outcome::cancelled;
    } else if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError ||
               last.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        result.outcome = SecureRedirect::Outcome::refused;
    } else if ((answered || (reply->isFinished() && error == QNetworkReply::NoError)) && last != request.url) {
        result.outcome = SecureRedirect::Outcome::moved;
        result.url = last;
    }
    return result;
}

void refuseInsecureEntry(PlayerCore& core, const QString& path) {
    auto isHttps = [](const QString& address) { return address.startsWith(QLatin1String("https:"), Qt::CaseInsensitive); };
    QString opened;
    {
        std::lock_guard lock(core.mutex);
        opened = core.lastOpened.address();
    }
    // A player opens one item at a time: any other address it loads came out of that item.
    if (!isHttps(path) && path != opened && isHttps(opened))
        core.setString("stream-open-filename", QString::fromLatin1(kRefusedAddress));
}

void followSecureRedirects(PlayerCore& core, const QString& path, const QList<std::pair<QString, QString>>& headers) {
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

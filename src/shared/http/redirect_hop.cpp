/*
 * Turns one answer into a redirect decision: the reply overload reads the status and redirect
 * target from the reply's attributes and passes them to the plain overload, which resolves the
 * target and applies the hop, scheme and downgrade checks.
 */
#include "shared/http/redirect_hop.h"

#include <QNetworkReply>

namespace vexaro::http {

namespace {

bool isHttps(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool webAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (isHttps(url) || url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0);
}

}  // namespace

RedirectHop nextHop(const QUrl& at, int status, const QUrl& location, int hops, int maxHops) {
    RedirectHop hop;
    if (status < 300 || status >= 400 || location.isEmpty())
        return hop;
    const QUrl next = at.resolved(location);
    // The count is checked first: with maxHops 5, an answer after 5 hops is refused even when its
    // target is valid.
    if (hops >= maxHops || !webAddress(next) || (isHttps(at) && !isHttps(next))) {
        hop.kind = RedirectHop::Kind::refuse;
        return hop;
    }
    hop.kind = RedirectHop::Kind::follow;
    hop.next = next;
    return hop;
}

RedirectHop nextHop(const QUrl& at, const QNetworkReply& reply, int hops, int maxHops) {
    return nextHop(at, reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                   reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(), hops,
                   maxHops);
}

}  // namespace vexaro::http

#pragma once

// Redirects followed by hand, one request a hop: Qt's own following (6.4) now and then sends a
// request twice, and a provider that allows one connection per account refuses the second. The
// caller asks each address with QNetworkRequest::ManualRedirectPolicy and gives every answer to
// nextHop().

#include <QNetworkRequest>
#include <QUrl>

class QNetworkReply;

namespace vexaro::http {

// Hops followed from the address asked for; one more fails the request.
inline constexpr int kMaxRedirects = 5;

struct RedirectHop {
    enum class Kind {
        answer,  // no redirect: the answer is the one asked for
        follow,  // ask `next`
        refuse,  // a redirect that may not be followed: the request fails
    };
    Kind kind = Kind::answer;
    QUrl next;
};

// What an answer of `status` naming `location` from `at` asks for, after `hops` followed: a web
// address only (http or https with a host), never from https down to http, at most `maxHops`.
RedirectHop nextHop(const QUrl& at, int status, const QUrl& location, int hops,
                    int maxHops = kMaxRedirects);
// The same for an answer whose headers are in.
RedirectHop nextHop(const QUrl& at, const QNetworkReply& reply, int hops,
                    int maxHops = kMaxRedirects);

// `at` asked with no redirect followed by Qt.
inline QNetworkRequest manualRedirectRequest(const QUrl& at) {
    QNetworkRequest request(at);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

}  // namespace vexaro::http

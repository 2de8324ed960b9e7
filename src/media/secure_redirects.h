#pragma once

// Where an https stream's redirects lead, asked before the engine opens it. The engine cannot tell
// a redirect to https from one to plain http (it would send the request, its path and its headers
// in clear), so it follows none for an https stream; this follows the ones that stay on https
// (CDNs and load balancers move streams so) and refuses the others.

#include "shared/http/redirect_hop.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>

namespace vexaro::media {

struct PlayerCore;

struct SecureRedirectRequest {
    QUrl url;
    QByteArray userAgent;  // empty: Qt's own
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString caFile;  // the certificates trusted; "": the system's
    int maxRedirects = http::kMaxRedirects;
    // The whole resolution, from sending the request to the final answer's headers.
    std::chrono::milliseconds limit{10000};
    // Polled while waiting; true ends the resolution at once.
    std::function<bool()> cancelled;
};

struct SecureRedirect {
    enum class Outcome {
        unchanged,  // no redirect, or no answer: the engine opens the address and reports its own failure
        moved,  // redirected over https alone to `url` (the final address, or a hop that did not answer)
        refused,  // a redirect to plain http or elsewhere, or too many: nothing may be opened
        cancelled,
    };
    Outcome outcome = Outcome::unchanged;
    QUrl url;
};

// Asks each address of the chain once, with a GET ended as soon as its headers are in (many IPTV
// servers answer HEAD wrongly or not at all); no body is fetched. Blocks the calling thread, which
// must not be running an event loop of its own, for at most `request.limit`.
SecureRedirect resolveSecureRedirects(const SecureRedirectRequest& request);

// The load hook's part for an https stream `path` with its registered `headers`: the engine is
// handed the final https address instead, or, when the redirects leave https, an address that
// fails without any request. Runs on the player's event thread.
void followSecureRedirects(PlayerCore& core, const QString& path,
                           const QList<std::pair<QString, QString>>& headers);

// The load hook's check of an entry the engine took from the item it was given (a playlist the
// stream demuxer could not play is read as a list of addresses, each loaded in turn): an entry of
// an https item that is no https address fails without any request.
void refuseInsecureEntry(PlayerCore& core, const QString& path);

}  // namespace vexaro::media

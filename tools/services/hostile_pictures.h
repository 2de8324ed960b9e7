#pragma once

// Pictures as hostile servers send them: tiny on the wire, huge once decoded (an all-zero
// 8192×8192 PNG, a single-colour 4096×4096 GIF), and pictures reached only through a chain of
// redirects.

#include "loopback_http_server.h"

#include <QByteArray>
#include <QString>

namespace vexaro::services {

// An all-zero RGBA PNG (8192 × 8192: about 260 KB), made once per size.
QByteArray zeroPng(int width, int height);
// A one-colour GIF (4096 × 4096: about 12 KB), made once per size.
QByteArray flatGif(int width, int height);

// The hostile-pictures scenario's answer for a picture: its id picks the PNG (even) or the GIF.
loopback::HttpResponse hugePicture(const QString& id);

// In the redirected-pictures scenario a picture is reached through this many redirects (1 to 5),
// the same for the same id.
int pictureRedirects(const QString& id);
// The path of hop `hop` (1 to pictureRedirects(id)) of the chain in front of a picture.
QString redirectHopPath(const QString& kind, const QString& id, int hop);
// The redirect to hop `hop` of the chain in front of a picture.
loopback::HttpResponse redirectToHop(const QString& kind, const QString& id, int hop);
// Splits a hop's path ("/redirect/HOP/KIND/ID.png"); false when it is none.
bool parseRedirectHop(const QStringList& segments, int* hop, QString* kind, QString* id);

}  // namespace vexaro::services

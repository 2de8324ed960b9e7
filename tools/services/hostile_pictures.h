#pragma once

// Pictures as hostile servers send them: tiny on the wire, huge once decoded (an all-zero
// 8192×8192 PNG, a single-colour 4096×4096 GIF), small pictures with metadata that is huge once
// inflated (PNG text and colour profile bombs) or just large, and pictures reached only through a
// chain of redirects.

#include "loopback_http_server.h"

#include <QByteArray>
#include <QString>

namespace vexaro::services {

// An all-zero RGBA PNG (8192 × 8192: about 260 KB), made once per size.
QByteArray zeroPng(int width, int height);
// A one-colour GIF (4096 × 4096: about 12 KB), made once per size.
QByteArray flatGif(int width, int height);

// The text of each compressed text chunk of textBombPng (about 7 KB deflated).
inline constexpr qsizetype kTextBombChunkText = 7 << 20;
// The colour profile of profileBombPng, once inflated (about 8 KB deflated).
inline constexpr qsizetype kProfileBombSize = 7'900'000;

// A 64 × 64 all-zero PNG whose header is followed by `chunks` compressed text chunks of
// kTextBombChunkText each, every one under a keyword of its own: 40 chunks are about 285 KB.
QByteArray textBombPng(int chunks);
// A 64 × 64 all-zero PNG with a compressed colour profile of kProfileBombSize bytes.
QByteArray profileBombPng();
// A 64 × 64 JPEG with `comments` comment segments of 64 KB each ("keyN: ccc...").
QByteArray commentedJpeg(int comments);

// The metadata-pictures scenario's answer for a picture: by its id's last digit modulo 3 a text
// bomb of 40 chunks, a colour profile bomb or a JPEG of 60 comments; each decodes to 64 × 64.
loopback::HttpResponse metadataPicture(const QString& id);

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

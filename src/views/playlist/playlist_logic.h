#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vexaro::playlist {

// The grid's keyboard move: the tile index after `key` (an arrow or Tab, as a HID usage) from
// `focused` (-1: none) in a grid of 3 columns holding `count` playlists and the add tile (index
// `count`). Right, Left and Tab step in list order, Up and Down by a row; nothing wraps and
// nothing leaves [0, count]. With nothing focused every move focuses tile 0. Any other key, and a
// move that would leave the grid, keep `focused`.
int moveFocus(int focused, int count, quint32 key);

inline constexpr int kColumns = 3;

// The three fields of a provider account, with what an edit needs to put them back in place.
struct ProviderFields {
    QString base;
    QString username;
    QString password;
    // The URL they were read from, its query pieces as they stand and where the two values sit.
    QString url;
    QString page;  // "/get.php" as spelled in `url`
    QStringList pieces;
    int usernameAt = -1;
    int passwordAt = -1;
};

// The playlist URL of a provider account: base + "/get.php?username=" + user + "&password=" +
// password, both values percent-encoded so that "&", "=", "#", "+" or a space reach the login
// as they were typed.
QString buildProviderUrl(const QString& base, const QString& username, const QString& password);

// The fields of a provider URL (base + "/get.php?" + a query holding one "username" and one
// "password", in any order among other parameters), read as the login reads them. Nothing for a
// URL that does not split exactly: any other form, a fragment, a repeated or empty credential,
// a value with spaces at its ends, or values the login would read otherwise.
std::optional<ProviderFields> splitProviderUrl(const QString& url);

// The URL after an edit of split fields: the original URL itself when nothing changed, else its
// query with only the changed values replaced (percent-encoded) and every other piece kept.
QString rebuildProviderUrl(const ProviderFields& split, const QString& base,
                           const QString& username, const QString& password);

// An address the editor accepts: an http or https scheme and a host.
bool isWebAddress(const QString& url);

// The URL as a tile shows it: the password of a provider URL (all after "password=", or the
// second piece after "/playlist/") replaced by dots; other URLs as they are.
QString maskedUrl(const QString& url);

inline constexpr char16_t kMaskDot = u'\u2022';

}  // namespace vexaro::playlist

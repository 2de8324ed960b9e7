#pragma once

#include <QString>

#include <optional>

namespace vexaro::playlist {

// The grid's keyboard move: the tile index after `key` (an arrow or Tab, as a HID usage) from
// `focused` (-1: none) in a grid of 3 columns holding `count` playlists and the add tile (index
// `count`). Right, Left and Tab step in list order, Up and Down by a row; nothing wraps and
// nothing leaves [0, count]. Any other key, and a move that would leave the grid, keep `focused`.
int moveFocus(int focused, int count, quint32 key);

inline constexpr int kColumns = 3;

// The three fields of a provider account.
struct ProviderFields {
    QString base;
    QString username;
    QString password;
};

// The playlist URL of a provider account: base + "/get.php?username=" + user + "&password=" +
// password, both values percent-encoded so that "&", "=", "#", "+" or a space reach the login
// as they were typed.
QString buildProviderUrl(const QString& base, const QString& username, const QString& password);

// The fields back from a URL of the form buildProviderUrl makes; nothing for any other URL.
std::optional<ProviderFields> splitProviderUrl(const QString& url);

// The URL as a tile shows it: the password of a provider URL (all after "password=", or the
// second piece after "/playlist/") replaced by dots; other URLs as they are.
QString maskedUrl(const QString& url);

inline constexpr char16_t kMaskDot = u'\u2022';

}  // namespace vexaro::playlist

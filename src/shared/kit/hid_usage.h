#pragma once

#include <QtGlobal>
#include <qnamespace.h>

class QKeyEvent;

namespace vexaro::kit {

// Physical keys by their USB HID usage (page 7, keyboard), as the screens and players compare them.
// A usage names the key's place on the keyboard, not the character it types, so the layout and
// the modifiers do not change it.
namespace hid {
inline constexpr quint32 kNone = 0;
inline constexpr quint32 kEnter = 0x70028;
inline constexpr quint32 kEscape = 0x70029;
inline constexpr quint32 kBackspace = 0x7002A;
inline constexpr quint32 kTab = 0x7002B;
inline constexpr quint32 kSpace = 0x7002C;
// The function keys the tables map, named here so a screen that starts using one adds no line
// to this widely included header.
inline constexpr quint32 kF1 = 0x7003A;
inline constexpr quint32 kF2 = 0x7003B;
inline constexpr quint32 kF3 = 0x7003C;
inline constexpr quint32 kF4 = 0x7003D;
inline constexpr quint32 kF5 = 0x7003E;
inline constexpr quint32 kF6 = 0x7003F;
inline constexpr quint32 kF7 = 0x70040;
inline constexpr quint32 kF8 = 0x70041;
inline constexpr quint32 kF9 = 0x70042;
inline constexpr quint32 kF10 = 0x70043;
inline constexpr quint32 kF11 = 0x70044;
inline constexpr quint32 kF12 = 0x70045;
// The paging keys, named like the function keys.
inline constexpr quint32 kHome = 0x7004A;
inline constexpr quint32 kPageUp = 0x7004B;
inline constexpr quint32 kEnd = 0x7004D;
inline constexpr quint32 kPageDown = 0x7004E;
inline constexpr quint32 kRight = 0x7004F;
inline constexpr quint32 kLeft = 0x70050;
inline constexpr quint32 kDown = 0x70051;
inline constexpr quint32 kUp = 0x70052;
inline constexpr quint32 kKeypadEnter = 0x70058;
}  // namespace hid

// The usage of the key with X11 keycode `scanCode` (what Qt reports as nativeScanCode() on xcb
// and wayland: the evdev code + 8), or hid::kNone when the table has no such key.
quint32 hidUsageFromX11Keycode(quint32 keycode);

// The same for a Windows scan code as Qt reports it there (set 1, 0x100 added for the E0-prefixed
// keys such as the arrows and the keypad's Enter).
quint32 hidUsageFromWindowsScanCode(quint32 scanCode);

// The table of the platform this is built for.
quint32 hidUsageFromScanCode(quint32 scanCode);

// The usage of a key known only by its Qt key and modifiers (synthetic events carry no scan
// code); hid::kNone for keys without a place on a standard keyboard.
quint32 hidUsageFromQtKey(int key, Qt::KeyboardModifiers modifiers);

// The scan code when there is one and the table knows it, else the Qt key.
quint32 hidUsageOf(const QKeyEvent& event);

}  // namespace vexaro::kit

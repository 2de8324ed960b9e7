/*
 * Maps key events to USB HID keyboard usages. A native scan code is tried first: on Windows
 * through a switch for the 0x100-flagged extended keys and the shared evdev table for the rest,
 * elsewhere through that table after removing the X11 offset of 8. When the code is zero or
 * unknown, the Qt key and its keypad modifier are mapped instead. A result is the keyboard page
 * ORed with a 16-bit usage, or hid::kNone.
 */
#include "shared/kit/hid_usage.h"

#include <QKeyEvent>

#include <array>

namespace vexaro::kit {

namespace {

// The usage page in the upper half, so usage(0x28) gives 0x70028, the value of hid::kEnter.
constexpr quint32 kKeyboardPage = 0x70000;
constexpr quint32 kX11KeycodeOffset = 8;  // X11 keycodes are the kernel's evdev codes + 8

// evdev code -> HID keyboard usage (low 16 bits); 0 where the code has no keyboard usage.
constexpr std::array<quint16, 128> kEvdevToHid = [] {
    // Built at compile time by an immediately called lambda and value-initialised, so each code
    // not set below stays 0, which the lookups turn into hid::kNone.
    std::array<quint16, 128> t{};
    t[1] = 0x29;  // Escape
    // evdev 2..10 are the keys 1..9, whose usages run on from 0x1E.
    for (int i = 0; i < 9; ++i)
        t[2 + i] = quint16(0x1E + i);  // 1..9
    t[11] = 0x27;                      // 0
    t[12] = 0x2D;                      // -
    t[13] = 0x2E;                      // =
    t[14] = 0x2A;                      // Backspace
    t[15] = 0x2B;                      // Tab
    // The letter rows do not follow alphabetical usage order, so each row is spelled out in its
    // physical order.
    const quint16 qwerty[] = {0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13};  // Q..P
    for (int i = 0; i < 10; ++i)
        t[16 + i] = qwerty[i];
    t[26] = 0x2F;                                                                   // [
    t[27] = 0x30;                                                                   // ]
    t[28] = 0x28;                                                                   // Enter
    t[29] = 0xE0;                                                                   // Left Ctrl
    const quint16 asdf[] = {0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F};  // A..L
    for (int i = 0; i < 9; ++i)
        t[30 + i] = asdf[i];
    t[39] = 0x33;                                                       // ;
    t[40] = 0x34;                                                       // '
    t[41] = 0x35;                                                       // `
    t[42] = 0xE1;                                                       // Left Shift
    t[43] = 0x31;                                                       // backslash
    const quint16 zxcv[] = {0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10};  // Z..M
    for (int i = 0; i < 7; ++i)
        t[44 + i] = zxcv[i];
    t[51] = 0x36;  // ,
    t[52] = 0x37;  // .
    t[53] = 0x38;  // /
    t[54] = 0xE5;  // Right Shift
    t[55] = 0x55;  // Keypad *
    t[56] = 0xE2;  // Left Alt
    t[57] = 0x2C;  // Space
    t[58] = 0x39;  // Caps Lock
    // F1..F10 are consecutive in both numberings; F11 and F12 stand apart at evdev 87 and 88 but
    // continue the usages at 0x44.
    for (int i = 0; i < 10; ++i)
        t[59 + i] = quint16(0x3A + i);  // F1..F10
    t[69] = 0x53;                       // Num Lock
    t[70] = 0x47;                       // Scroll Lock
    t[71] = 0x5F;                       // Keypad 7
    t[72] = 0x60;                       // Keypad 8
    t[73] = 0x61;                       // Keypad 9
    t[74] = 0x56;                       // Keypad -
    t[75] = 0x5C;                       // Keypad 4
    t[76] = 0x5D;                       // Keypad 5
    t[77] = 0x5E;                       // Keypad 6
    t[78] = 0x57;                       // Keypad +
    t[79] = 0x59;                       // Keypad 1
    t[80] = 0x5A;                       // Keypad 2
    t[81] = 0x5B;                       // Keypad 3
    t[82] = 0x62;                       // Keypad 0
    t[83] = 0x63;                       // Keypad .
    t[86] = 0x64;                       // the extra key beside Left Shift on ISO keyboards
    t[87] = 0x44;                       // F11
    t[88] = 0x45;                       // F12
    t[96] = 0x58;                       // Keypad Enter
    t[97] = 0xE4;                       // Right Ctrl
    t[98] = 0x54;                       // Keypad /
    t[99] = 0x46;                       // Print Screen
    t[100] = 0xE6;                      // Right Alt
    t[102] = 0x4A;                      // Home
    t[103] = 0x52;                      // Up
    t[104] = 0x4B;                      // Page Up
    t[105] = 0x50;                      // Left
    t[106] = 0x4F;                      // Right
    t[107] = 0x4D;                      // End
    t[108] = 0x51;                      // Down
    t[109] = 0x4E;                      // Page Down
    t[110] = 0x49;                      // Insert
    t[111] = 0x4C;                      // Delete
    t[113] = 0x7F;                      // Mute
    t[114] = 0x81;                      // Volume Down
    t[115] = 0x80;                      // Volume Up
    t[117] = 0x67;                      // Keypad =
    t[119] = 0x48;                      // Pause
    t[125] = 0xE3;                      // Left Meta
    t[126] = 0xE7;                      // Right Meta
    t[127] = 0x65;                      // Menu
    return t;
}();

constexpr quint32 usage(quint32 low) { return kKeyboardPage | low; }

// Keypad keys report the same Qt key as their main-block twins, told apart by the modifier.
quint32 keypadUsage(int key) {
    // A keypad key reports either its digit or its navigation Qt key; both give the one keypad
    // usage, so 7 and Home with the keypad modifier both give 0x7005F.
    switch (key) {
    case Qt::Key_0:
    case Qt::Key_Insert: return usage(0x62);
    case Qt::Key_1:
    case Qt::Key_End: return usage(0x59);
    case Qt::Key_2:
    case Qt::Key_Down: return usage(0x5A);
    case Qt::Key_3:
    case Qt::Key_PageDown: return usage(0x5B);
    case Qt::Key_4:
    case Qt::Key_Left: return usage(0x5C);
    case Qt::Key_5:
    case Qt::Key_Clear: return usage(0x5D);
    case Qt::Key_6:
    case Qt::Key_Right: return usage(0x5E);
    case Qt::Key_7:
    case Qt::Key_Home: return usage(0x5F);
    case Qt::Key_8:
    case Qt::Key_Up: return usage(0x60);
    case Qt::Key_9:
    case Qt::Key_PageUp: return usage(0x61);
    case Qt::Key_Period:
    case Qt::Key_Delete: return usage(0x63);
    case Qt::Key_Slash: return usage(0x54);
    case Qt::Key_Asterisk: return usage(0x55);
    case Qt::Key_Minus: return usage(0x56);
    case Qt::Key_Plus: return usage(0x57);
    case Qt::Key_Enter:
    case Qt::Key_Return: return usage(0x58);
    case Qt::Key_Equal: return usage(0x67);
    // Keys with no keypad twin return kNone, so hidUsageFromQtKey falls through to the main-block
    // mapping.
    default: return hid::kNone;
    }
}

}  // namespace

quint32 hidUsageFromX11Keycode(quint32 keycode) {
    // Keycodes below 8 would wrap the unsigned subtraction, so they are refused first, then codes
    // past the 128 entries; keycode 9 gives evdev 1, Escape, 0x70029.
    if (keycode < kX11KeycodeOffset || keycode - kX11KeycodeOffset >= kEvdevToHid.size())
        return hid::kNone;
    const quint16 low = kEvdevToHid[keycode - kX11KeycodeOffset];
    return low == 0 ? hid::kNone : usage(low);
}

quint32 hidUsageFromWindowsScanCode(quint32 scanCode) {
    constexpr quint32 kExtended = 0x100;
    // Extended keys share their low byte with other keys, such as 0x48 for Up and for Keypad 8, so
    // the flag selects a switch of their own.
    if (scanCode & kExtended) {
        switch (scanCode & 0xFF) {
        case 0x1C: return hid::kKeypadEnter;
        case 0x1D: return usage(0xE4);  // Right Ctrl
        case 0x35: return usage(0x54);  // Keypad /
        case 0x37: return usage(0x46);  // Print Screen
        case 0x38: return usage(0xE6);  // Right Alt
        case 0x47: return usage(0x4A);  // Home
        case 0x48: return hid::kUp;
        case 0x49: return usage(0x4B);  // Page Up
        case 0x4B: return hid::kLeft;
        case 0x4D: return hid::kRight;
        case 0x4F: return usage(0x4D);  // End
        case 0x50: return hid::kDown;
        case 0x51: return usage(0x4E);  // Page Down
        case 0x52: return usage(0x49);  // Insert
        case 0x53: return usage(0x4C);  // Delete
        case 0x5B: return usage(0xE3);  // Left Windows
        case 0x5C: return usage(0xE7);  // Right Windows
        case 0x5D: return usage(0x65);  // Menu
        // An extended code not listed maps to nothing rather than to its non-extended twin.
        default: return hid::kNone;
        }
    }
    // Below 0x80 the set-1 codes are the codes evdev was numbered after.
    if (scanCode == 0 || scanCode >= 0x80)
        return hid::kNone;
    // Only codes 1..0x7F reach the lookup; 0x1C gives evdev 28, Enter, 0x70028.
    const quint16 low = kEvdevToHid[scanCode];
    return low == 0 ? hid::kNone : usage(low);
}

// Every build other than Windows treats the native code as an X11 keycode.
quint32 hidUsageFromScanCode(quint32 scanCode) {
#ifdef Q_OS_WIN
    return hidUsageFromWindowsScanCode(scanCode);
#else
    return hidUsageFromX11Keycode(scanCode);
#endif
}

quint32 hidUsageFromQtKey(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad is tried first, so Key_7 with the keypad modifier gives Keypad 7, 0x7005F,
    // instead of the main-row 7.
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (const quint32 u = keypadUsage(key); u != hid::kNone)
            return u;
    }
    // The Qt letter, digit and function-key ranges are contiguous, as are their usages: Key_C is
    // two past Key_A, giving 0x04 + 2, 0x70006.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return usage(0x04 + quint32(key - Qt::Key_A));
    // 0 is left to the switch: its usage 0x27 follows 9 rather than coming before 1.
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return usage(0x1E + quint32(key - Qt::Key_1));
    // Key_F12 is 11 past Key_F1, giving 0x3A + 11 = 0x45.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return usage(0x3A + quint32(key - Qt::Key_F1));
    // Modifier keys known only by their Qt key map to the left-hand usages; AltGr alone maps to
    // Right Alt.
    switch (key) {
    case Qt::Key_0: return usage(0x27);
    case Qt::Key_Return: return hid::kEnter;
    case Qt::Key_Enter: return hid::kKeypadEnter;  // Qt names only the keypad's key Enter
    case Qt::Key_Escape: return hid::kEscape;
    case Qt::Key_Backspace: return hid::kBackspace;
    case Qt::Key_Tab:
    // Backtab is Shift with the same physical Tab key.
    case Qt::Key_Backtab: return hid::kTab;
    case Qt::Key_Space: return hid::kSpace;
    case Qt::Key_Minus: return usage(0x2D);
    case Qt::Key_Equal: return usage(0x2E);
    case Qt::Key_BracketLeft: return usage(0x2F);
    case Qt::Key_BracketRight: return usage(0x30);
    case Qt::Key_Backslash: return usage(0x31);
    case Qt::Key_Semicolon: return usage(0x33);
    case Qt::Key_Apostrophe: return usage(0x34);
    case Qt::Key_QuoteLeft: return usage(0x35);
    case Qt::Key_Comma: return usage(0x36);
    case Qt::Key_Period: return usage(0x37);
    case Qt::Key_Slash: return usage(0x38);
    case Qt::Key_CapsLock: return usage(0x39);
    case Qt::Key_Print: return usage(0x46);
    case Qt::Key_ScrollLock: return usage(0x47);
    case Qt::Key_Pause: return usage(0x48);
    case Qt::Key_Insert: return usage(0x49);
    case Qt::Key_Home: return usage(0x4A);
    case Qt::Key_PageUp: return usage(0x4B);
    case Qt::Key_Delete: return usage(0x4C);
    case Qt::Key_End: return usage(0x4D);
    case Qt::Key_PageDown: return usage(0x4E);
    case Qt::Key_Right: return hid::kRight;
    case Qt::Key_Left: return hid::kLeft;
    case Qt::Key_Down: return hid::kDown;
    case Qt::Key_Up: return hid::kUp;
    case Qt::Key_NumLock: return usage(0x53);
    case Qt::Key_Menu: return usage(0x65);
    case Qt::Key_VolumeMute: return usage(0x7F);
    case Qt::Key_VolumeUp: return usage(0x80);
    case Qt::Key_VolumeDown: return usage(0x81);
    case Qt::Key_Control: return usage(0xE0);
    case Qt::Key_Shift: return usage(0xE1);
    case Qt::Key_Alt: return usage(0xE2);
    case Qt::Key_Meta: return usage(0xE3);
    case Qt::Key_AltGr: return usage(0xE6);
    default: return hid::kNone;
    }
}

quint32 hidUsageOf(const QKeyEvent& event) {
    // A zero scan code skips the tables; a non-zero code the tables do not know also falls back to
    // the Qt key.
    if (event.nativeScanCode() != 0) {
        if (const quint32 u = hidUsageFromScanCode(event.nativeScanCode()); u != hid::kNone)
            return u;
    }
    return hidUsageFromQtKey(event.key(), event.modifiers());
}

}  // namespace vexaro::kit

#pragma once

#include "shared/kit/hid_usage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QKeyEvent;
class QWidget;

namespace vexaro::kit {

class Screen;

// One key-down, as the listeners see it.
struct KeyPress {
    quint32 usage = hid::kNone;  // the physical key (hid::k...)
    int qtKey = 0;
    Qt::KeyboardModifiers modifiers = {};
    QString text = {};

    bool is(quint32 u) const { return usage == u; }
    bool shift() const { return modifiers.testFlag(Qt::ShiftModifier); }
};

// A key listener over one widget's whole content: it sees every key-down whose path from the
// focused widget out to the window passes its owner. It lives as a child of the owner and goes
// with it.
class KeyListener : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const KeyPress&)>;

    KeyListener(QWidget* owner, Handler handler);

    QWidget* owner() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void handle(const KeyPress& press) const;

private:
    Handler m_handler;
};

// The application's one keyboard path, installed on the application as an event filter.
//
// Every key-down that is not a repeat is turned into its USB HID usage and handed to each
// KeyListener from the focused widget outwards (Left and Right trade places at a widget laid out
// right to left, so listeners count in reading order); none of them stops it, and an ancestor's
// listener runs even when an inner one reacted. Repeats, key-ups and the keypad's Enter reach no
// listener.
//
// Afterwards Qt's own handling is cut short, so that a key never acts twice: Tab never walks the
// focus chain, and buttons, lists and scroll areas ignore the keyboard. Text fields still get
// their keys (typing, cursor movement, Enter), but an arrow a field ignores does not go on to
// scroll an enclosing area. Windows of the dialog, popup and tool types (colour pickers, menus)
// are left entirely to Qt.
class KeyRouter : public QObject {
    Q_OBJECT

public:
    // Installs itself on the application; removes itself when destroyed. One router serves the
    // application: a second one made while the first lives stays inert, so no key is handed out
    // twice.
    explicit KeyRouter(QObject* parent = nullptr);
    ~KeyRouter() override;

    // Hands `press` to the listeners from `from` out to its window, in that order. Listeners
    // destroyed by an earlier one are skipped.
    static void dispatch(QWidget* from, const KeyPress& press);

    // Widgets that keep Qt's own key handling (text entry).
    static bool takesText(const QWidget* widget);

    // From now until `screen` has first been painted, and for the keys pressed before then, no
    // key from the keyboard that acts (Enter, Space) reaches anything inside it: one press opens
    // one screen. The route stack calls this on a push.
    static void awaitFirstShow(Screen* screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isRepeat(const QKeyEvent& key);
    void notePaint(QObject* watched);
    // Whether the key at `widget`, pressed at `time` on the key events' clock, came before the
    // screen it is in first showed.
    bool pressedBeforeShown(QWidget* widget, quint32 time) const;

    // Set while a text field gets its own key event back from us.
    QPointer<QWidget> m_delivering;
    bool m_inDelivery = false;
    // X repeats a held key as a key-up and a key-down with the same time stamp, which Qt does
    // not always flag as a repeat; the last key-up tells them apart from a second press.
    quint32 m_lastUpScanCode = 0;
    quint64 m_lastUpTime = 0;
    // The last key event from the display: its time stamp and when we had it. Stamps run on the
    // display's clock; this pair maps our clock onto it.
    quint32 m_lastKeyTime = 0;
    qint64 m_lastKeyAtMs = -1;
};

}  // namespace vexaro::kit

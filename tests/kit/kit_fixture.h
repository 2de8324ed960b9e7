#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace vexaro::kit::testing {

// Shows `w` as the active window, so that focus and key events behave as on a desktop.
inline void showActive(QWidget& w) {
    w.resize(800, 600);
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// A key event as the platform delivers it: with the X11 keycode when `scanCode` is not 0.
inline void sendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods = {},
                    quint32 scanCode = 0, bool autoRepeat = false, const QString& text = {}) {
    QKeyEvent event(type, key, mods, scanCode, 0, 0, text, autoRepeat);
    QApplication::sendEvent(to, &event);
}

inline void pressKey(QWidget* to, int key, Qt::KeyboardModifiers mods = {}) {
    sendKey(to, QEvent::KeyPress, key, mods);
    sendKey(to, QEvent::KeyRelease, key, mods);
}

}  // namespace vexaro::kit::testing

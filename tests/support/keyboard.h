#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

namespace vexaro::testing {

// Keys as a user gives them: each one goes to whatever holds the keyboard at that moment, the
// window itself when nothing does.
inline QWidget* keyboardHolder(QWidget* window) {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused : window;
}

inline void pressKeyOn(QWidget* window, Qt::Key key) {
    QTest::keyClick(keyboardHolder(window), key);
}

inline void typeOn(QWidget* window, const QString& text) {
    for (QChar c : text)
        QTest::keyClick(keyboardHolder(window), c.toLatin1());
}

}  // namespace vexaro::testing

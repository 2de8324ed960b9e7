#include "views/widgets/player/player_window.h"

#include "shared/widgets/window_shell.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vexaro {

namespace {

QScreen* screenOf(QWidget* window) {
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

}  // namespace

void ShellPlayerWindow::enterPictureInPicture(QWidget* widget, Corner corner) {
    QWidget* w = widget->window();
    if (w->isMaximized() || w->isFullScreen())
        w->showNormal();
    w->setMinimumSize(kPipMinimum);
    w->setMaximumSize(kPipMaximum);
    w->resize(kPipSize);
    if (QScreen* screen = screenOf(w)) {
        const QRect area = screen->availableGeometry();
        QRect frame(QPoint(), w->frameGeometry().size().expandedTo(kPipSize));
        switch (corner) {
        case topRight: frame.moveTopRight(area.topRight()); break;
        case topLeft: frame.moveTopLeft(area.topLeft()); break;
        case bottomLeft: frame.moveBottomLeft(area.bottomLeft()); break;
        case bottomRight:
        default: frame.moveBottomRight(area.bottomRight()); break;
        }
        w->move(frame.topLeft());
    }
    w->show();
    WindowShell::setAlwaysOnTop(w, true);
}

void ShellPlayerWindow::leavePictureInPicture(QWidget* widget) {
    QWidget* w = widget->window();
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->setMinimumSize(kNormalSize);
    w->resize(kNormalSize);
    WindowShell::center(w);
    const QSize display = WindowShell::primaryDisplaySize();
    if (display.isValid())
        w->setMaximumSize(display.expandedTo(kNormalSize));
    WindowShell::maximizeOrRestore(w);
    w->show();
    WindowShell::setAlwaysOnTop(w, false);
}

void ShellPlayerWindow::setSizeCentered(QWidget* widget, QSize size) {
    QWidget* w = widget->window();
    // A maximised window ignores a resize, and a minimum or maximum that does not admit the
    // size would quietly give another one: the choice names the size the user gets.
    if (w->isMaximized() || w->isFullScreen())
        w->showNormal();
    w->setMinimumSize(w->minimumSize().boundedTo(size));
    w->setMaximumSize(w->maximumSize().expandedTo(size));
    w->resize(size);
    WindowShell::center(w);
}

}  // namespace vexaro

#include "views/widgets/player/player_window.h"

#include "shared/widgets/window_shell.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace vexaro {

namespace {

constexpr int kSettleMs = 400;

QScreen* screenOf(QWidget* window) {
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

}  // namespace

void ShellPlayerWindow::enterPictureInPicture(QWidget* widget, Corner corner) {
    QWidget* w = widget->window();
    if (!m_saved)
        m_saved = Saved{w->normalGeometry(), w->windowState()};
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
    // Always-on-top dropped first, so that the size and the state set below are the ones that
    // stay (else a maximised frame kept the small layout).
    WindowShell::setAlwaysOnTop(w, false);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->setMinimumSize(kNormalSize);
    const QSize display = WindowShell::primaryDisplaySize();
    if (display.isValid())
        w->setMaximumSize(display.expandedTo(kNormalSize));
    const std::optional<Saved> saved = std::exchange(m_saved, std::nullopt);
    if (!saved || !saved->normalGeometry.isValid()) {
        w->resize(kNormalSize);
        WindowShell::center(w);
        WindowShell::maximizeOrRestore(w);
        w->show();
        return;
    }
    restore(w, *saved);
    askAgainUntilSettled(w, saved->state, 5);
}

// A window manager busy mapping the new native window may drop what was asked, or keep the
// maximised state with the small size: asked again, a few times, until the window fills the
// screen as its state says.
void ShellPlayerWindow::askAgainUntilSettled(QWidget* w, Qt::WindowStates state, int attempts) {
    QPointer<QWidget> window(w);
    QTimer::singleShot(kSettleMs, w, [window, state, attempts] {
        if (!window)
            return;
        QScreen* screen = screenOf(window);
        const QSize wanted = state.testFlag(Qt::WindowFullScreen)
                                 ? (screen ? screen->size() : QSize())
                                 : (screen ? screen->availableGeometry().size() : QSize());
        const bool fills = !wanted.isValid() || window->frameGeometry().size() == wanted;
        bool asked = false;
        if (state.testFlag(Qt::WindowFullScreen) && (!window->isFullScreen() || !fills)) {
            window->showNormal();
            window->showFullScreen();
            asked = true;
        } else if (state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowFullScreen) &&
                   (!window->isMaximized() || !fills)) {
            window->showNormal();
            window->showMaximized();
            asked = true;
        }
        if (asked && attempts > 1)
            askAgainUntilSettled(window, state, attempts - 1);
    });
}

void ShellPlayerWindow::restore(QWidget* w, const Saved& saved) {
    w->setGeometry(saved.normalGeometry);
    if (saved.state.testFlag(Qt::WindowFullScreen))
        w->showFullScreen();
    else if (saved.state.testFlag(Qt::WindowMaximized))
        w->showMaximized();
    else
        w->showNormal();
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

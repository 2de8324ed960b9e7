/*
 * A frameless top-level window whose edges resize it, plus static helpers that act on the
 * top-level window of any widget. A left press within kResizeBand of an edge is caught by
 * pressEdge. The press may come from the shell itself through event(), or from any widget inside
 * it through the application-wide event filter. pressEdge asks the window system to resize. If
 * that is refused, it records the edges, the press point and the geometry, and event() resizes by
 * hand on mouse moves until a release. Moves without a button update the resize cursor on both
 * paths.
 */
#include "shared/widgets/window_shell.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace vexaro {

// The Qt::Window flag makes this a top-level window even when it is given a parent.
WindowShell::WindowShell(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_StyledBackground, false);
    setMinimumSize(kMinimumSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(kInitialSize);
    // Tracking lets moves with no button held reach event(), so the cursor changes over the
    // shell's own area.
    setMouseTracking(true);
    // Children cover the whole window, so the edge band is watched on every widget below.
    qApp->installEventFilter(this);
}

bool WindowShell::startMove(QWidget* widget) {
    QWidget* w = widget->window();
    QWindow* handle = w->windowHandle();
    // Refused when the window is maximised or has no native window yet. A false result, including
    // a refusal by the system, leaves the move to dragMove.
    if (!handle || w->isMaximized())
        return false;
    return handle->startSystemMove();
}

void WindowShell::dragMove(QWidget* widget, const QPoint& pressGlobal,
                           const QPoint& windowPosAtPress, const QPoint& nowGlobal) {
    QWidget* w = widget->window();
    if (w->isMaximized())
        return;
    // For example, a press at (500,300) with the window at (100,50), and the pointer now at
    // (530,310), moves the window to (130,60).
    w->move(windowPosAtPress + (nowGlobal - pressGlobal));
}

void WindowShell::minimize(QWidget* widget) { widget->window()->showMinimized(); }

bool WindowShell::isWindowMaximized(const QWidget* widget) {
    return widget->window()->isMaximized();
}

void WindowShell::maximizeOrRestore(QWidget* widget) {
    QWidget* w = widget->window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

void WindowShell::closeWindow(QWidget* widget) { widget->window()->close(); }

void WindowShell::center(QWidget* widget) {
    QWidget* w = widget->window();
    // Falls back to the primary screen, and does nothing when there is no screen at all.
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Uses the frame geometry, so the decorated window as a whole is centred.
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

void WindowShell::setSizeCentered(QWidget* widget, const QSize& size) {
    QWidget* w = widget->window();
    if (w->isMaximized())
        w->showNormal();
    // Clamped between the window's minimum and maximum: 800x400 with a 960x540 minimum becomes
    // 960x540.
    w->resize(size.expandedTo(w->minimumSize()).boundedTo(w->maximumSize()));
    // Centred after the resize, so the new size is what is centred.
    center(w);
}

void WindowShell::setAlwaysOnTop(QWidget* widget, bool onTop) {
    QWidget* w = widget->window();
    // Nothing happens when the flag already matches, so the window's flags are not touched
    // needlessly.
    if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    Qt::WindowFlags flags = w->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (QWindow* handle = w->windowHandle(); handle && w->isVisible()) {
        // Told to the window system on the native window as it is. Changing the widget's flag
        // makes a new native window, which neither the window manager nor Qt treats as active:
        // no key reached the application after picture-in-picture.
        w->overrideWindowFlags(flags);
        handle->setFlags(flags);
        return;
    }
    // A hidden window, or one without a native window, only needs the widget flag.
    w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void WindowShell::enterPictureInPicture(QWidget* widget, const QSize& size, int corner,
                                        int margin) {
    QWidget* w = widget->window();
    if (w->isMaximized() || w->isFullScreen())
        w->showNormal();
    // The small window may be smaller than the normal minimum.
    w->setMinimumSize(QSize(160, 90).boundedTo(size));
    setAlwaysOnTop(w, true);
    w->resize(size);
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The screen's free area is inset by margin on each side; any corner value other than 0, 1 or
    // 2 means bottom-right.
    const QRect area = screen->availableGeometry().adjusted(margin, margin, -margin, -margin);
    // Placed by its frame size, so the decorations also fit inside the area.
    QRect r(QPoint(), w->frameGeometry().size());
    switch (corner) {
    case 0: r.moveTopLeft(area.topLeft()); break;
    case 1: r.moveTopRight(area.topRight()); break;
    case 2: r.moveBottomLeft(area.bottomLeft()); break;
    default: r.moveBottomRight(area.bottomRight()); break;
    }
    w->move(r.topLeft());
}

void WindowShell::leavePictureInPicture(QWidget* widget, const QSize& size) {
    QWidget* w = widget->window();
    setAlwaysOnTop(w, false);
    // Only a shell gets kMinimumSize back, and it happens before setSizeCentered because that call
    // clamps the size to the minimum.
    if (qobject_cast<WindowShell*>(w))
        w->setMinimumSize(kMinimumSize);
    setSizeCentered(w, size);
}

QSize WindowShell::primaryDisplaySize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

Qt::Edges WindowShell::edgesAt(const QPoint& pos) const {
    // A maximised or full-screen window has no resize edges.
    if (isMaximized() || isFullScreen())
        return {};
    Qt::Edges edges;
    if (pos.x() < kResizeBand)
        edges |= Qt::LeftEdge;
    // With a 1280-wide window, x from 1274 upward is the right edge; a corner sets two flags.
    if (pos.x() >= width() - kResizeBand)
        edges |= Qt::RightEdge;
    if (pos.y() < kResizeBand)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - kResizeBand)
        edges |= Qt::BottomEdge;
    return edges;
}

void WindowShell::updateCursor(const QPoint& pos) {
    const Qt::Edges e = edgesAt(pos);
    // Two flags mean a corner and get a diagonal cursor; one flag gets a horizontal or vertical
    // cursor.
    if ((e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((e & Qt::RightEdge && e & Qt::TopEdge) || (e & Qt::LeftEdge && e & Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (e & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (e & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

bool WindowShell::pressEdge(QMouseEvent* event) {
    // Mapped from the global position because in the filter the event comes from a child with its
    // own coordinates.
    const QPoint pos = mapFromGlobal(event->globalPosition().toPoint());
    const Qt::Edges edges = edgesAt(pos);
    // Outside the band, or with any other button, the press is not taken, so the child gets it as
    // usual.
    if (!edges || event->button() != Qt::LeftButton)
        return false;
    // The window system's resize is preferred; the manual state is recorded only when it declines.
    if (windowHandle() && windowHandle()->startSystemResize(edges))
        return true;
    m_resizing = edges;
    m_pressGlobal = event->globalPosition().toPoint();
    m_geometryAtPress = geometry();
    return true;
}

bool WindowShell::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Only widgets inside this window are handled; the shell's own events go through event()
    // instead, so none is handled twice.
    if (!w || w->window() != this || w == this)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // The cursor is left alone during a manual resize and while a button is held, such as a
        // drag inside a child.
        if (!m_resizing && me->buttons() == Qt::NoButton)
            updateCursor(mapFromGlobal(me->globalPosition().toPoint()));
        break;
    }
    // A press on the edge band is consumed, so the child under it never sees it.
    case QEvent::MouseButtonPress: return pressEdge(static_cast<QMouseEvent*>(event));
    default: break;
    }
    return false;
}

bool WindowShell::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (pressEdge(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_resizing) {
            // Fallback resize without a window manager.
            const QPoint d = me->globalPosition().toPoint() - m_pressGlobal;
            QRect g = m_geometryAtPress;
            // The left and top edges stop where the width or height would fall below the minimum,
            // because moving them also moves the window's origin.
            if (m_resizing & Qt::LeftEdge)
                g.setLeft(std::min(g.left() + d.x(), g.right() - minimumWidth()));
            if (m_resizing & Qt::RightEdge)
                g.setRight(g.right() + d.x());
            if (m_resizing & Qt::TopEdge)
                g.setTop(std::min(g.top() + d.y(), g.bottom() - minimumHeight()));
            if (m_resizing & Qt::BottomEdge)
                g.setBottom(g.bottom() + d.y());
            setGeometry(g);
            return true;
        }
        // position() is already local here, since this is the shell's own event.
        updateCursor(me->position().toPoint());
        break;
    }
    // Any release ends a manual resize.
    case QEvent::MouseButtonRelease: m_resizing = {}; break;
    default: break;
    }
    return QWidget::event(event);
}

void WindowShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The whole window is filled with one opaque colour under its children.
    p.fillRect(rect(), QColor(0xFF161320));
}

}  // namespace vexaro

#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace vexaro {

// The frameless top-level window and the window operations the screens use. The window draws
// its own title bar (BackgroundWidget); moving and resizing go through the window manager
// (QWindow::startSystemMove / startSystemResize) and fall back to moving the window ourselves
// where no window manager takes part.
class WindowShell : public QWidget {
    Q_OBJECT

public:
    explicit WindowShell(QWidget* parent = nullptr);

    // Title-bar height in logical pixels.
    static constexpr int kTitleBarHeight = 50;
    // Width of the band along the edges that resizes the window.
    static constexpr int kResizeBand = 6;
    static constexpr QSize kMinimumSize{960, 540};
    static constexpr QSize kInitialSize{1280, 720};

    // ----- operations on the window that holds `widget` (any top-level, not only a shell) -----

    // Starts a window move from the pointer's current position; true when the window manager
    // took it over. Without one, the caller moves the window itself (dragMove).
    static bool startMove(QWidget* widget);
    // The fallback drag: moves the window by the pointer's travel since the press.
    static void dragMove(QWidget* widget, const QPoint& pressGlobal, const QPoint& windowPosAtPress,
                         const QPoint& nowGlobal);
    static void minimize(QWidget* widget);
    // Restores a maximised window, otherwise maximises it.
    static void maximizeOrRestore(QWidget* widget);
    static bool isWindowMaximized(const QWidget* widget);
    static void closeWindow(QWidget* widget);
    // Sets the size and centres the window on its screen.
    static void setSizeCentered(QWidget* widget, const QSize& size);
    static void center(QWidget* widget);
    static void setAlwaysOnTop(QWidget* widget, bool onTop);
    // Picture-in-picture: a small always-on-top window of `size` in a corner of the screen
    // (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right), `margin` from the edges.
    static void enterPictureInPicture(QWidget* widget, const QSize& size, int corner,
                                      int margin = 20);
    // Leaves picture-in-picture: not on top any more, `size`, centred.
    static void leavePictureInPicture(QWidget* widget, const QSize& size);
    // Size of the primary display in logical pixels.
    static QSize primaryDisplaySize();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Edges edgesAt(const QPoint& pos) const;
    void updateCursor(const QPoint& pos);
    bool pressEdge(QMouseEvent* event);

    Qt::Edges m_resizing;
    QPoint m_pressGlobal;
    QRect m_geometryAtPress;
};

}  // namespace vexaro

#pragma once

// The pointer over a control bar: hovering shows the controls for a while and leaving hides them
// at once; in picture-in-picture a press drags the small window. It watches the bar's events (and
// its children's moves) through the application's event filter, so the bar needs no handlers.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QMouseEvent;
class QWidget;

namespace vexaro {

class BarPointer : public QObject {
    Q_OBJECT

public:
    // What the pointer reads of the bar: whether it is in picture-in-picture, whether it is small,
    // and which of its widgets are not the bar's to hover (the drawer's layer).
    struct BarView {
        std::function<bool()> isPip;
        std::function<bool()> isSmall;
        std::function<bool(const QWidget*)> ignored;
    };
    using Delay = std::function<void(QObject* owner, int ms, std::function<void()> action)>;

    static constexpr int kHideMs = 7000;

    BarPointer(QWidget* bar, BarView view, Delay delay);

    bool showControls() const { return m_showControls; }
    // Shows the controls for kHideMs; hovering while they show does not extend the time.
    void onHover();
    void hideControls();

signals:
    void showControlsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(QMouseEvent* event);

    QWidget* m_bar;
    BarView m_view;
    Delay m_delay;
    bool m_showControls = false;
    // Picture-in-picture drag without a window manager taking the move.
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_windowAtPress;
};

}  // namespace vexaro

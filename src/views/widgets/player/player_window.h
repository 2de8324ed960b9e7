#pragma once

// The window changes of the players: picture-in-picture and the aspect choice. The bars reach
// the window only through this, so tests can watch the calls and hosts can run without a shell.

#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace vexaro {

class PlayerWindow {
public:
    virtual ~PlayerWindow() = default;

    // Picture-in-picture corners as the stored "pip-position" numbers them.
    enum Corner { bottomRight = 0, topRight = 1, topLeft = 2, bottomLeft = 3 };
    static constexpr QSize kPipSize{300, 300};
    static constexpr QSize kPipMinimum{200, 150};
    static constexpr QSize kPipMaximum{1200, 800};
    static constexpr QSize kNormalSize{1280, 720};

    // The window of `widget` becomes a small always-on-top window in `corner` of its screen.
    virtual void enterPictureInPicture(QWidget* widget, Corner corner) = 0;
    // Back to a 1280 x 720 centred window (then maximised or restored), not on top.
    virtual void leavePictureInPicture(QWidget* widget) = 0;
    // The window gets exactly `size`, centred.
    virtual void setSizeCentered(QWidget* widget, QSize size) = 0;
};

// Over the window shell's operations. Leaving picture-in-picture gives the window back exactly
// the place, size and state (maximised, full screen) it had when it entered.
class ShellPlayerWindow : public PlayerWindow {
public:
    void enterPictureInPicture(QWidget* widget, Corner corner) override;
    void leavePictureInPicture(QWidget* widget) override;
    void setSizeCentered(QWidget* widget, QSize size) override;

private:
    struct Saved {
        QRect normalGeometry;
        Qt::WindowStates state;
    };
    static void restore(QWidget* window, const Saved& saved);
    static void askAgainUntilSettled(QWidget* window, Qt::WindowStates state, int attempts);
    std::optional<Saved> m_saved;
};

}  // namespace vexaro

#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace vexaro {

// The six colours of a caption button: background and icon at rest, under the pointer, pressed.
struct CaptionColors {
    QColor normal;
    QColor mouseOver;
    QColor mouseDown;
    QColor iconNormal;
    QColor iconMouseOver;
    QColor iconMouseDown;
};

// Minimise and maximise; close. Made on first use.
const CaptionColors& buttonColors();
const CaptionColors& closeButtonColors();

// One caption button of the title bar, drawing its own glyph.
class CaptionButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Glyph { minimize, maximize, restore, close };

    CaptionButton(Glyph glyph, const CaptionColors& colors, QWidget* parent = nullptr);

    static constexpr int kWidth = 46;

    void setGlyph(Glyph glyph);
    Glyph glyph() const { return m_glyph; }
    // The colours of the current pointer state.
    QColor currentBackground() const;
    QColor currentIcon() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Glyph m_glyph;
    CaptionColors m_colors;
    bool m_hovered = false;
};

// Minimise, maximise-or-restore and close, left to right.
class WindowButtons : public QWidget {
    Q_OBJECT

public:
    explicit WindowButtons(QWidget* parent = nullptr);

    CaptionButton* minimizeButton() const { return m_minimize; }
    CaptionButton* maximizeButton() const { return m_maximize; }
    CaptionButton* closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncGlyph();

    CaptionButton* m_minimize;
    CaptionButton* m_maximize;
    CaptionButton* m_close;
    QWidget* m_watched = nullptr;
};

// The part of the title bar that moves the window: press and drag moves it, a double click
// maximises it or restores it.
class WindowDragArea : public QWidget {
    Q_OBJECT

public:
    explicit WindowDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
    bool m_manualDrag = false;
    bool m_toggleOnRelease = false;
    QPoint m_pressGlobal;
    QPoint m_windowPos;
};

// The title bar: black at 12 %, the drag area with the logo and the product name, the buttons.
class TitleBar : public QWidget {
    Q_OBJECT

public:
    explicit TitleBar(QWidget* parent = nullptr);

    WindowDragArea* dragArea() const { return m_drag; }
    WindowButtons* windowButtons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WindowDragArea* m_drag;
    WindowButtons* m_buttons;
};

// The frame of a full screen: the background colour 0xFF161320, optionally the background
// picture stretched over the window, optionally the title bar, and the screen's content below.
// The content may be dragged to scroll with the mouse (kit::enableDragScroll).
class BackgroundWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr QRgb kBackgroundColor = 0xFF161320;

    // Takes ownership of `child`.
    BackgroundWidget(QWidget* child, bool showBackground, bool showTitleBar,
                     QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    bool showBackground() const { return m_showBackground; }
    bool showTitleBar() const { return m_titleBar != nullptr && !m_titleBar->isHidden(); }
    // The player switches the bar off in picture-in-picture; the contents hub by its flag.
    void setShowTitleBar(bool show);
    TitleBar* titleBar() const { return m_titleBar; }

    // Connects a shown frame to what redraws it (its window's theme changes); true once it is
    // connected, false to be asked again at the next show. The views install it at start-up.
    using RedrawWatch = std::function<bool(BackgroundWidget* frame)>;
    static void setRedrawWatch(RedrawWatch watch);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateBorder();
    static RedrawWatch& redrawWatch();

    QPointer<QWidget> m_watched;
    QPixmap m_picture;
    bool m_themeConnected = false;

    QWidget* m_child;
    bool m_showBackground;
    TitleBar* m_titleBar = nullptr;
    QVBoxLayout* m_layout;
};

}  // namespace vexaro

/*
 * Builds the window frame: the caption buttons, the drag area and the title bar, all held by
 * BackgroundWidget, which paints the background and stacks the title bar above the screen's
 * content. Window actions go through WindowShell. At show time, WindowButtons and BackgroundWidget
 * each install an event filter on their top-level window and react to WindowStateChange: the first
 * swaps the maximise and restore glyph, the second recomputes the border margins. A static
 * RedrawWatch, set by the views, is asked to connect each frame at every show until it succeeds.
 */
#include "shared/widgets/background_widget.h"

#include "shared/kit/drag_scroll.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/window_shell.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vexaro {

// The field order is normal, mouseOver, mouseDown, then the three icon colours. The background is
// transparent at rest and takes its own colours under the pointer and when pressed; the icon is
// white in every state.
const CaptionColors& buttonColors() {
    static const CaptionColors colors{
        Qt::transparent, QColor(0xFF2196F3), QColor(0xFF448AFF), Qt::white, Qt::white, Qt::white,
    };
    return colors;
}

const CaptionColors& closeButtonColors() {
    // Differs from the other buttons in its hover and pressed backgrounds, and in a pressed icon
    // colour just off white.
    static const CaptionColors colors{
        Qt::transparent, QColor(0xFFF44336), QColor(0xFFFF5252),
        Qt::white,       Qt::white,          QColor(240, 240, 240),
    };
    return colors;
}

// ----- CaptionButton ---------------------------------------------------------------------------

CaptionButton::CaptionButton(Glyph glyph, const CaptionColors& colors, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_colors(colors) {
    // WA_Hover makes the widget receive HoverEnter and HoverLeave, which event() uses to keep
    // m_hovered.
    setAttribute(Qt::WA_Hover);
    // Caption buttons are for the pointer; the keyboard never lands on them.
    setFocusPolicy(Qt::NoFocus);
    // The size is fixed at kWidth by the title bar height, so the button never stretches in its
    // row.
    setFixedSize(sizeHint());
}

QSize CaptionButton::sizeHint() const { return {kWidth, WindowShell::kTitleBarHeight}; }

void CaptionButton::setGlyph(Glyph glyph) {
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

QColor CaptionButton::currentBackground() const {
    // Pressed wins over hovered: a held button shows the pressed colours even with the pointer on
    // it.
    if (isDown())
        return m_colors.mouseDown;
    return m_hovered ? m_colors.mouseOver : m_colors.normal;
}

QColor CaptionButton::currentIcon() const {
    if (isDown())
        return m_colors.iconMouseDown;
    return m_hovered ? m_colors.iconMouseOver : m_colors.iconNormal;
}

bool CaptionButton::event(QEvent* event) {
    switch (event->type()) {
    // Both the plain enter and leave events and the hover events set the flag, so either source
    // keeps it right. The event is still passed on to the base class.
    case QEvent::Enter:
    case QEvent::HoverEnter:
        m_hovered = true;
        update();
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        m_hovered = false;
        update();
        break;
    default: break;
    }
    return QAbstractButton::event(event);
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), currentBackground());
    QPen pen(currentIcon(), 1.0);
    // A cosmetic pen keeps its width in device pixels whatever the painter's transform, so the
    // glyph strokes stay one pixel wide.
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = QRectF(rect()).center();
    // Every glyph fits a 10 by 10 box around the button's centre.
    const qreal s = 5;  // half the glyph's size
    switch (m_glyph) {
    case Glyph::minimize: p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y())); break;
    case Glyph::maximize: p.drawRect(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s)); break;
    case Glyph::restore:
        // Restore glyph: a front square moved 2 down and made 2 smaller, plus a polyline tracing
        // the top and right edges of a back square set 2 up and right.
        p.drawRect(QRectF(c.x() - s, c.y() - s + 2, 2 * s - 2, 2 * s - 2));
        p.drawPolyline(
            QPolygonF({QPointF(c.x() - s + 2, c.y() - s + 2), QPointF(c.x() - s + 2, c.y() - s),
                       QPointF(c.x() + s, c.y() - s), QPointF(c.x() + s, c.y() + s - 2),
                       QPointF(c.x() + s - 2, c.y() + s - 2)}));
        break;
    case Glyph::close:
        // Only the diagonals of the close glyph are antialiased; the axis-aligned glyphs stay
        // crisp.
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(QPointF(c.x() - s, c.y() - s), QPointF(c.x() + s, c.y() + s));
        p.drawLine(QPointF(c.x() - s, c.y() + s), QPointF(c.x() + s, c.y() - s));
        break;
    }
}

// ----- WindowButtons ---------------------------------------------------------------------------

WindowButtons::WindowButtons(QWidget* parent) : QWidget(parent) {
    // With no margins or spacing, the three buttons sit edge to edge, 3 × kWidth wide in all.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_minimize = new CaptionButton(CaptionButton::Glyph::minimize, buttonColors(), this);
    m_maximize = new CaptionButton(CaptionButton::Glyph::maximize, buttonColors(), this);
    m_close = new CaptionButton(CaptionButton::Glyph::close, closeButtonColors(), this);
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);
    // Each click hands the action to WindowShell with this widget, from which the window is
    // reached.
    connect(m_minimize, &QAbstractButton::clicked, this, [this] { WindowShell::minimize(this); });
    connect(m_maximize, &QAbstractButton::clicked, this,
            [this] { WindowShell::maximizeOrRestore(this); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { WindowShell::closeWindow(this); });
}

void WindowButtons::showEvent(QShowEvent*) {
    // The top-level window can change after a reparent. The filter moves from the old window to
    // the new one, so state changes arrive from the window that holds the buttons.
    if (m_watched != window()) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = window();
        m_watched->installEventFilter(this);
    }
    // Synced on every show, since the window's state may have changed while the buttons were
    // hidden.
    syncGlyph();
}

bool WindowButtons::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched && event->type() == QEvent::WindowStateChange)
        syncGlyph();
    // Returning false lets the window handle the event as usual; the filter only observes.
    return false;
}

void WindowButtons::syncGlyph() {
    m_maximize->setGlyph(WindowShell::isWindowMaximized(this) ? CaptionButton::Glyph::restore
                                                              : CaptionButton::Glyph::maximize);
}

// ----- WindowDragArea --------------------------------------------------------------------------

WindowDragArea::WindowDragArea(QWidget* parent) : QWidget(parent) {}

void WindowDragArea::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a drag. The press keeps the pointer and window origins, so each
    // later move is computed from them rather than added up step by step.
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_manualDrag = false;
    m_pressGlobal = event->globalPosition().toPoint();
    m_windowPos = window()->pos();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint now = event->globalPosition().toPoint();
    if (m_manualDrag) {
        WindowShell::dragMove(this, m_pressGlobal, m_windowPos, now);
        return;
    }
    // The move starts once the pointer travels, so a click or a double click never hands a
    // move to the window manager (which would then swallow the next click to end it).
    if ((now - m_pressGlobal).manhattanLength() < 3)
        return;
    // When startMove returns true, the window manager takes the move, so this area stops tracking
    // until the next press.
    if (WindowShell::startMove(this)) {
        m_pressed = false;
        return;
    }
    // No window manager to hand the move to: follow the pointer ourselves.
    m_manualDrag = true;
    // Each call measures from the press point and the window's start position, so the window
    // follows the pointer without drift.
    WindowShell::dragMove(this, m_pressGlobal, m_windowPos, now);
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent* event) {
    // A release always ends a drag, whichever button it is.
    m_manualDrag = false;
    m_pressed = false;
    // The double click acts when its second press ends, as a double tap does: changing the
    // window's state under a held button loses the next click on some window managers.
    if (m_toggleOnRelease && event->button() == Qt::LeftButton) {
        m_toggleOnRelease = false;
        WindowShell::maximizeOrRestore(this);
    }
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click ends any drag and only arms the toggle; mouseReleaseEvent
    // performs it.
    if (event->button() == Qt::LeftButton) {
        m_manualDrag = false;
        m_pressed = false;
        m_toggleOnRelease = true;
    }
}

// ----- TitleBar --------------------------------------------------------------------------------

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(WindowShell::kTitleBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_drag = new WindowDragArea(this);
    auto* dragRow = new QHBoxLayout(m_drag);
    dragRow->setContentsMargins(0, 0, 0, 0);
    dragRow->setSpacing(0);

    auto* logo = new QLabel(m_drag);
    logo->setObjectName(QStringLiteral("titleLogo"));
    // The top and bottom margins of 7 add up to 14, which is why `room` below is the bar height
    // minus 14.
    logo->setContentsMargins(5, 7, 5, 7);
    QPixmap pixmap = Assets::pixmap(QStringLiteral("logo.png"));
    const int room = WindowShell::kTitleBarHeight - 14;
    if (!pixmap.isNull()) {
        // Shown at its own size unless it is taller than the bar allows.
        const qreal dpr = devicePixelRatioF();
        // Example: with a room of 18 on a ratio-2 screen, a logo 40 pixels high is scaled to 36
        // device pixels and shown 18 logical pixels high.
        if (pixmap.height() > room) {
            pixmap = pixmap.scaledToHeight(int(room * dpr), Qt::SmoothTransformation);
            pixmap.setDevicePixelRatio(dpr);
        }
        logo->setPixmap(pixmap);
    }
    // The logo and the name pass mouse events through, so presses on them reach the drag area and
    // move the window.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragRow->addWidget(logo);

    auto* name = new QLabel(QStringLiteral("Vexaro"), m_drag);
    name->setObjectName(QStringLiteral("titleName"));
    // Plain text format keeps the name from being read as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppFonts::textDarkTheme()
        .bodySmall.withColor(Qt::white)
        .withSize(12)
        .withLetterSpacing(0.7)
        .withWeight(AppFonts::fontWeightBold)
        .applyTo(*name);
    dragRow->addWidget(name);
    dragRow->addStretch(1);

    row->addWidget(m_drag, 1);
    m_buttons = new WindowButtons(this);
    row->addWidget(m_buttons);
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 31));  // black at 12 %
}

// ----- BackgroundWidget ------------------------------------------------------------------------

BackgroundWidget::RedrawWatch& BackgroundWidget::redrawWatch() {
    // One function-local watch, shared by every frame.
    static RedrawWatch watch;
    return watch;
}

void BackgroundWidget::setRedrawWatch(RedrawWatch watch) { redrawWatch() = std::move(watch); }

BackgroundWidget::BackgroundWidget(QWidget* child, bool showBackground, bool showTitleBar,
                                   QWidget* parent)
    : QWidget(parent), m_child(child), m_showBackground(showBackground) {
    // The picture is loaded only when it will be drawn.
    if (m_showBackground)
        m_picture = Assets::pixmap(QStringLiteral("background.png"));
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    if (showTitleBar) {
        m_titleBar = new TitleBar(this);
        m_layout->addWidget(m_titleBar);
    }
    if (m_child) {
        m_layout->addWidget(m_child, 1);
        kit::enableDragScroll(m_child);
    }
    // Margins set here may use a window that is not yet final, so they are computed again at show,
    // parent change and window state change.
    updateBorder();
}

void BackgroundWidget::setShowTitleBar(bool show) {
    // The title bar is made on the first request to show it and inserted at index 0 so it sits
    // above the content; later hides keep the object and only hide it.
    if (show && !m_titleBar) {
        m_titleBar = new TitleBar(this);
        m_layout->insertWidget(0, m_titleBar);
    }
    if (m_titleBar)
        m_titleBar->setVisible(show);
    updateBorder();
}

void BackgroundWidget::updateBorder() {
    // The window border: 1 logical pixel left, right and bottom and a physical pixel more at the
    // top, kept free so the edge band resizes the window. A maximised window has no border, nor
    // a frame without a title bar, whose content starts at the window's top edge.
    const bool border = showTitleBar() && !window()->isMaximized() && !window()->isFullScreen();
    // The max clamps the ratio to at least 1, so 1/ratio lies in (0, 1] and its ceiling is 1:
    // `top` comes to 2 logical pixels at every ratio.
    const int top = 1 + int(std::ceil(1.0 / std::max<qreal>(1.0, devicePixelRatioF())));
    m_layout->setContentsMargins(border ? 1 : 0, border ? top : 0, border ? 1 : 0, border ? 1 : 0);
}

void BackgroundWidget::showEvent(QShowEvent*) {
    // Every theme state redraws the frame; the frame looks the same for each.
    if (!m_themeConnected && redrawWatch())
        m_themeConnected = redrawWatch()(this);
    if (m_watched != window()) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = window();
        m_watched->installEventFilter(this);
    }
    updateBorder();
}

bool BackgroundWidget::eventFilter(QObject* watched, QEvent* event) {
    // Maximise, restore and full screen arrive as WindowStateChange on the window, and each
    // decides whether the border is kept.
    if (watched == m_watched && event->type() == QEvent::WindowStateChange)
        updateBorder();
    return false;
}

void BackgroundWidget::changeEvent(QEvent* event) {
    // A new parent can place the frame in another window, whose state decides the border.
    if (event->type() == QEvent::ParentChange)
        updateBorder();
    QWidget::changeEvent(event);
}

void BackgroundWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour is filled first, so the background colour shows where the picture is transparent
    // or missing.
    p.fillRect(rect(), QColor::fromRgba(kBackgroundColor));
    if (m_showBackground && !m_picture.isNull())
        p.drawPixmap(rect(), m_picture);  // stretched, aspect not kept
}

}  // namespace vexaro

#pragma once

#include "shared/kit/completion.h"

#include <QColor>
#include <QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vexaro::kit {

struct KeyPress;

// The barrier behind every dialog: black at 87 % opacity.
inline constexpr QRgb kBarrierColor = 0xDD000000;

struct OverlayOptions {
    bool dismissible = true;  // a click on the barrier and Escape close it
    QColor barrier = QColor::fromRgba(kBarrierColor);
    Qt::Alignment alignment = Qt::AlignCenter;
    QMargins margins;   // kept free around the content, e.g. 10 above a top-centred box
    bool fill = false;  // the content takes all the room inside the margins
    // The content moves its own selection with the arrows and acts on Enter and Space for its
    // rows; the dialog keeps Escape, Tab between its buttons, and Enter or Space on a focused one.
    bool ownKeys = false;
};

// One in-window dialog: the content over its barrier, filling the window.
//
// It drives its content by keyboard: arrows and Tab move the focus between the content's rows
// and buttons (the focusable widgets in focus-chain order, each row of an item view one step;
// Tab wraps, arrows stop at the ends), Enter and Space activate the focused button or row, and
// Escape closes a dismissible dialog. In a text field the field keeps the keys it uses.
class Overlay : public QWidget {
    Q_OBJECT

public:
    QWidget* content() const { return m_content; }
    bool dismissible() const { return m_options.dismissible; }

    // Closes with an answer (an awaiting open() gets `result`).
    void finish(QVariant result = {});
    // Closes without an answer, as a click on the barrier does.
    void dismiss();

    // The overlay that holds `widget`, or null.
    static Overlay* enclosing(const QWidget* widget);

    // Gives the focus to the content's focused widget or its first step.
    void focusInside();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class OverlayHost;
    Overlay(QWidget* host, QWidget* content, OverlayOptions options);
    ~Overlay() override;

    void place();
    void end(std::optional<QVariant> result);
    void onKey(const KeyPress& press);
    std::vector<QWidget*> steps() const;
    void move(int direction, bool wrap);
    void activate(QWidget* focused);

    QWidget* m_content;
    OverlayOptions m_options;
    QPointer<QWidget> m_previousFocus;
    std::shared_ptr<detail::Completion> m_done = detail::Completion::create();
    bool m_ended = false;
    int m_pressesBefore = 0;  // the window's mouse presses before this dialog opened
};

// Hosts the dialogs and toasts of one window, over every route. Dialogs stack; the top one holds
// the keyboard: while one is open the focus cannot leave it for the screens under it, nor be lost.
class OverlayHost : public QWidget {
    Q_OBJECT

public:
    explicit OverlayHost(QWidget* window);
    ~OverlayHost() override;

    // Shows `content` (taking ownership) over a barrier and gives it the focus.
    Overlay* present(QWidget* content, OverlayOptions options = {});

    // Shows `content` and completes once it is closed: with the value given to finish(), or with
    // nothing when it was dismissed or destroyed. After co_await the host may be gone.
    QCoro::Task<std::optional<QVariant>> open(QWidget* content, OverlayOptions options = {});

    Overlay* top() const;
    int count() const { return int(m_overlays.size()); }
    // Closes the top dialog with `result`; returns whether there was one.
    bool finishTop(QVariant result = {});

    // A message bar, `width` wide and centred, `bottomPadding` above the window's bottom edge
    // (-1: half the window's height - 30), shown for `durationMs`. A new one replaces it.
    void toast(const QString& text, int width, int bottomPadding = -1, int durationMs = 1000);
    QWidget* currentToast() const { return m_toast; }

public slots:
    // Relabels the dialogs whose content is a Screen.
    void retranslateAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Overlay;
    void removed(Overlay* overlay);
    void keepFocus(QWidget* now);

    QWidget* m_window;
    std::vector<Overlay*> m_overlays;
    int m_presses = 0;  // mouse presses on the window
    QPointer<QWidget> m_toast;
};

}  // namespace vexaro::kit

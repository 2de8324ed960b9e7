#include "shared/kit/overlay_host.h"

#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace vexaro::kit {

namespace {

QAbstractItemView* itemViewOf(QWidget* w) { return qobject_cast<QAbstractItemView*>(w); }

int rowsOf(QAbstractItemView* view) {
    return view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

void setRow(QAbstractItemView* view, int row) {
    if (auto* lazy = qobject_cast<LazyListView*>(view)) {
        lazy->setCurrentRow(row);
        lazy->scrollToRow(row);
        return;
    }
    const QModelIndex i = view->model()->index(row, 0, view->rootIndex());
    view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    view->scrollTo(i);
}

// A bar that shows a short message for a while; it takes neither the pointer nor the focus.
class Toast : public QWidget {
public:
    Toast(QWidget* window, QString text) : QWidget(window), m_text(std::move(text)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    void place(int width, int bottomPadding) {
        QWidget* w = parentWidget();
        const int inner = std::max(0, width - 2 * kPadding);
        const QRect textRect = fontMetrics().boundingRect(
            QRect(0, 0, inner, 10000), Qt::AlignCenter | Qt::TextWordWrap, m_text);
        const int height = textRect.height() + 2 * kPadding;
        const int bottom = bottomPadding >= 0 ? bottomPadding : w->height() / 2 - 30;
        setGeometry((w->width() - width) / 2, w->height() - bottom - height, width, height);
    }

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 77));  // black at 30 %
        const qreal radius = height() / 2.0;
        p.drawRoundedRect(rect(), radius, radius);
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(kPadding, kPadding, -kPadding, -kPadding),
                   Qt::AlignCenter | Qt::TextWordWrap, m_text);
    }

private:
    static constexpr int kPadding = 15;
    QString m_text;
};

}  // namespace

// ----- Overlay ---------------------------------------------------------------------------------

Overlay::Overlay(QWidget* host, QWidget* content, OverlayOptions options)
    : QWidget(host), m_content(content), m_options(std::move(options)) {
    // Never by a click: Qt gives a press's focus to the nearest widget under it that takes the
    // focus by click, and a press on the barrier or a bare part of the dialog would take the
    // keyboard from its field. The dialog itself holds it only when it has no step.
    setFocusPolicy(Qt::TabFocus);
    m_previousFocus = QApplication::focusWidget();
    m_content->setParent(this);
    new KeyListener(this, [this](const KeyPress& press) { onKey(press); });
}

Overlay::~Overlay() {
    m_done->complete(std::nullopt);
    // Deleted without being closed. While the host itself is being destroyed the cast fails and
    // its list is gone anyway.
    if (!m_ended) {
        if (auto* host = qobject_cast<OverlayHost*>(parentWidget()))
            host->removed(this);
    }
}

Overlay* Overlay::enclosing(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* o = qobject_cast<const Overlay*>(w))
            return const_cast<Overlay*>(o);
    }
    return nullptr;
}

void Overlay::finish(QVariant result) { end(std::move(result)); }

void Overlay::dismiss() { end(std::nullopt); }

void Overlay::end(std::optional<QVariant> result) {
    if (m_ended)
        return;
    m_ended = true;
    m_done->complete(std::move(result));
    // Hand the focus back before hiding, so it never lands on a widget of this overlay.
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget()))
        host->removed(this);
    hide();
    emit closed();
    deleteLater();
}

void Overlay::place() {
    const QRect room = rect().marginsRemoved(m_options.margins);
    if (m_options.fill) {
        m_content->setGeometry(room);
        return;
    }
    QSize size = m_content->minimumSize() == m_content->maximumSize() ? m_content->minimumSize()
                                                                      : m_content->sizeHint();
    size = size.expandedTo(m_content->minimumSizeHint()).boundedTo(room.size());
    m_content->setGeometry(QStyle::alignedRect(layoutDirection(), m_options.alignment, size, room));
}

void Overlay::resizeEvent(QResizeEvent*) { place(); }

void Overlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_options.barrier);
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    if (!m_content->geometry().contains(event->position().toPoint()) && m_options.dismissible)
        dismiss();
    event->accept();
}

void Overlay::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click comes as this event alone. Its first press began before
    // the dialog (a press on the barrier would have closed it): the click that opened it.
    event->accept();
}

void Overlay::focusInside() {
    QWidget* remembered = m_content->focusWidget();
    if (remembered && m_content->isAncestorOf(remembered) && remembered->isVisible()) {
        remembered->setFocus(Qt::OtherFocusReason);
        return;
    }
    const auto s = steps();
    if (s.empty()) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (auto* view = itemViewOf(s.front());
        view && rowsOf(view) > 0 && !view->currentIndex().isValid())
        setRow(view, 0);
    s.front()->setFocus(Qt::TabFocusReason);
}

std::vector<QWidget*> Overlay::steps() const {
    std::vector<QWidget*> out;
    for (QWidget* w = m_content->nextInFocusChain(); w && w != m_content;
         w = w->nextInFocusChain()) {
        if (!m_content->isAncestorOf(w))
            continue;
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
            w->focusProxy())
            continue;
        if (std::find(out.begin(), out.end(), w) == out.end())
            out.push_back(w);
    }
    return out;
}

void Overlay::move(int direction, bool wrap) {
    const auto s = steps();
    if (s.empty())
        return;
    QWidget* focused = QApplication::focusWidget();
    auto it = std::find(s.begin(), s.end(), focused);
    if (it == s.end()) {
        // Rows that are not steps of their own (ownKeys) hand Tab on to the first button.
        if (m_options.ownKeys && focused && m_content->isAncestorOf(focused)) {
            QWidget* target = direction > 0 ? s.front() : s.back();
            target->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
        focusInside();
        return;
    }
    // Rows of an item view are steps of their own.
    if (auto* view = itemViewOf(*it)) {
        const int row = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
        const int next = row + direction;
        if (next >= 0 && next < rowsOf(view)) {
            setRow(view, next);
            return;
        }
    }
    std::ptrdiff_t pos = (it - s.begin()) + direction;
    if (pos < 0 || pos >= std::ptrdiff_t(s.size())) {
        if (!wrap)
            return;
        pos = (pos + std::ptrdiff_t(s.size())) % std::ptrdiff_t(s.size());
    }
    QWidget* target = s[std::size_t(pos)];
    if (auto* view = itemViewOf(target); view && rowsOf(view) > 0)
        setRow(view, direction > 0 ? 0 : rowsOf(view) - 1);
    target->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void Overlay::activate(QWidget* focused) {
    if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
        button->click();
    } else if (auto* view = itemViewOf(focused)) {
        const QModelIndex i = view->currentIndex();
        if (!i.isValid())
            return;
        if (auto* lazy = qobject_cast<LazyListView*>(view))
            lazy->activateRow(i.row());
        else
            emit view->activated(i);
    }
}

void Overlay::onKey(const KeyPress& press) {
    if (m_ended)
        return;
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != this && !isAncestorOf(focused))
        focused = nullptr;
    // A text field keeps what it uses: the cursor keys, Enter, Space; a line field lets the
    // vertical arrows move on.
    const bool text = focused && KeyRouter::takesText(focused);
    const bool lineField = qobject_cast<QLineEdit*>(focused) != nullptr;
    const bool forward = layoutDirection() == Qt::LeftToRight;
    if (m_options.ownKeys) {
        if (press.is(hid::kEscape) && m_options.dismissible) {
            dismiss();
        } else if (press.is(hid::kTab)) {
            move(press.shift() || press.qtKey == Qt::Key_Backtab ? -1 : 1, true);
        } else if ((press.is(hid::kEnter) || press.is(hid::kSpace)) && !text && focused) {
            const auto s = steps();
            if (qobject_cast<QAbstractButton*>(focused) &&
                std::find(s.begin(), s.end(), focused) != s.end())
                activate(focused);
        }
        return;
    }
    switch (press.usage) {
    case hid::kEscape:
        if (m_options.dismissible)
            dismiss();
        break;
    case hid::kTab: move(press.shift() || press.qtKey == Qt::Key_Backtab ? -1 : 1, true); break;
    case hid::kDown:
    case hid::kUp:
        if (!text || lineField)
            move(press.usage == hid::kDown ? 1 : -1, false);
        break;
    case hid::kRight:
    case hid::kLeft:
        if (!text)
            move((press.usage == hid::kRight) == forward ? 1 : -1, false);
        break;
    case hid::kEnter:
    case hid::kSpace:
        if (!text && focused)
            activate(focused);
        break;
    default: break;
    }
}

// ----- OverlayHost -----------------------------------------------------------------------------

OverlayHost::OverlayHost(QWidget* window) : QWidget(window), m_window(window) {
    setGeometry(window->rect());
    hide();
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { keepFocus(now); });
}

OverlayHost::~OverlayHost() {
    // The overlays are our children and go with us; their waiters get nothing.
    m_overlays.clear();
}

Overlay* OverlayHost::present(QWidget* content, OverlayOptions options) {
    auto* overlay = new Overlay(this, content, std::move(options));
    // The window's own events come before Qt hands a press's focus to a widget.
    if (QWindow* handle = m_window->windowHandle())
        handle->installEventFilter(this);
    overlay->m_pressesBefore = m_presses;
    m_overlays.push_back(overlay);
    setGeometry(m_window->rect());
    overlay->setGeometry(rect());
    show();
    raise();
    overlay->show();
    overlay->raise();
    overlay->place();
    overlay->focusInside();
    return overlay;
}

QCoro::Task<std::optional<QVariant>> OverlayHost::open(QWidget* content, OverlayOptions options) {
    auto done = present(content, std::move(options))->m_done;
    co_return co_await detail::Completion::wait(std::move(done));
}

Overlay* OverlayHost::top() const { return m_overlays.empty() ? nullptr : m_overlays.back(); }

bool OverlayHost::finishTop(QVariant result) {
    if (Overlay* o = top()) {
        o->finish(std::move(result));
        return true;
    }
    return false;
}

void OverlayHost::removed(Overlay* overlay) {
    std::erase(m_overlays, overlay);
    if (Overlay* next = top()) {
        next->focusInside();
        return;
    }
    hide();
    QWidget* previous = overlay->m_previousFocus;
    if (previous && previous->isVisible() && !Overlay::enclosing(previous))
        previous->setFocus(Qt::OtherFocusReason);
}

void OverlayHost::keepFocus(QWidget* now) {
    Overlay* o = top();
    if (!o)
        return;
    if (!now) {
        // A widget of the dialog gave up the focus (Enter in a field, a hidden button): once
        // nothing took it over, the dialog's own first step holds the keyboard again, so keys
        // still reach the dialog and Escape still leaves it.
        QTimer::singleShot(0, this, [this] {
            Overlay* o = top();
            if (o && !QApplication::focusWidget() && QApplication::activeWindow() == m_window)
                o->focusInside();
        });
        return;
    }
    if (now->window() != m_window || now == o || o->isAncestorOf(now))
        return;
    o->focusInside();
}

void OverlayHost::toast(const QString& text, int width, int bottomPadding, int durationMs) {
    delete m_toast;
    auto* toast = new Toast(m_window, text);
    m_toast = toast;
    toast->place(width, bottomPadding);
    toast->show();
    toast->raise();
    QTimer::singleShot(durationMs, toast, &QObject::deleteLater);
}

void OverlayHost::retranslateAll() {
    for (Overlay* o : m_overlays) {
        if (auto* screen = qobject_cast<Screen*>(o->content()))
            screen->retranslate();
    }
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window->windowHandle()) {
        if (event->type() == QEvent::MouseButtonPress) {
            ++m_presses;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // The second press of a double click comes as this event alone. When the top dialog
            // opened after its first press, it is the end of the click that opened the dialog:
            // it reaches nothing there, so it neither moves the keyboard nor presses a button.
            if (Overlay* o = top(); o && m_presses - o->m_pressesBefore <= 1)
                return true;
        }
        return false;
    }
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        for (Overlay* o : m_overlays)
            o->setGeometry(rect());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vexaro::kit

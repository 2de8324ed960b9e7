#include "shared/kit/key_router.h"

#include "shared/kit/screen.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <vector>

namespace vexaro::kit {

KeyListener::KeyListener(QWidget* owner, Handler handler)
    : QObject(owner), m_handler(std::move(handler)) {}

QWidget* KeyListener::owner() const { return static_cast<QWidget*>(parent()); }

void KeyListener::handle(const KeyPress& press) const {
    // A copy: the handler may delete the widget that owns this listener, and with it m_handler.
    const Handler handler = m_handler;
    if (handler)
        handler(press);
}

namespace {
KeyRouter* g_active = nullptr;

// The pushed screens that have not been painted yet.
std::vector<QPointer<Screen>>& awaitingScreens() {
    static std::vector<QPointer<Screen>> screens;
    return screens;
}

QElapsedTimer& routerClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

// How long after a screen first showed a key may still be one pressed before it: a key pressed
// that late was not a second press of the one that opened it, and the mapping of our clock
// onto the display's is trusted no longer than this.
constexpr qint64 kEarlyKeyWindowMs = 1000;
}  // namespace

KeyRouter::KeyRouter(QObject* parent) : QObject(parent) {
    if (!g_active) {
        g_active = this;
        qApp->installEventFilter(this);
    }
}

KeyRouter::~KeyRouter() {
    if (g_active != this)
        return;
    g_active = nullptr;
    if (qApp)
        qApp->removeEventFilter(this);
}

void KeyRouter::dispatch(QWidget* from, const KeyPress& press) {
    // Collect first: a listener may close its screen, and the walk must not follow freed parents.
    std::vector<QPointer<KeyListener>> listeners;
    for (QWidget* w = from; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        for (KeyListener* l : w->findChildren<KeyListener*>(Qt::FindDirectChildrenOnly))
            listeners.emplace_back(l);
    }
    for (const auto& l : listeners) {
        if (l)
            l->handle(press);
    }
}

void KeyRouter::awaitFirstShow(Screen* screen) {
    if (!g_active || !screen)
        return;
    screen->m_awaitingShow = true;
    screen->m_shownAtMs = -1;
    awaitingScreens().emplace_back(screen);
}

void KeyRouter::notePaint(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return;
    auto& screens = awaitingScreens();
    for (auto it = screens.begin(); it != screens.end();) {
        Screen* screen = *it;
        if (screen && screen != widget && !screen->isAncestorOf(widget)) {
            ++it;
            continue;
        }
        if (screen) {
            screen->m_awaitingShow = false;
            // The display's time now, at the latest: the last key's stamp plus the time since we
            // had it (it reached us after it was pressed). Before any key, none can be early.
            if (m_lastKeyAtMs >= 0) {
                screen->m_shownAtMs = routerClock().elapsed();
                screen->m_shownAtKeyTime =
                    m_lastKeyTime + quint32(screen->m_shownAtMs - m_lastKeyAtMs);
            }
        }
        it = screens.erase(it);
    }
}

bool KeyRouter::pressedBeforeShown(QWidget* widget, quint32 time) const {
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto* screen = qobject_cast<Screen*>(w);
        if (!screen)
            continue;
        if (screen->m_awaitingShow)
            return true;
        // Stamps wrap around: compared by their difference.
        if (screen->m_shownAtMs >= 0 &&
            routerClock().elapsed() - screen->m_shownAtMs < kEarlyKeyWindowMs &&
            qint32(time - screen->m_shownAtKeyTime) < 0)
            return true;
    }
    return false;
}

bool KeyRouter::takesText(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    return false;
}

namespace {

bool routedWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->window()->windowType();
    return type == Qt::Window || type == Qt::Widget;
}

bool isTabKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
}

}  // namespace

bool KeyRouter::isRepeat(const QKeyEvent& key) {
    if (key.type() == QEvent::KeyRelease) {
        m_lastUpScanCode = key.nativeScanCode();
        m_lastUpTime = key.timestamp();
        return false;
    }
    if (key.isAutoRepeat())
        return true;
    const bool paired = key.nativeScanCode() != 0 && key.nativeScanCode() == m_lastUpScanCode &&
                        key.timestamp() == m_lastUpTime;
    m_lastUpScanCode = 0;
    return paired;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint) {
        if (!awaitingScreens().empty())
            notePaint(watched);
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // Platform key events reach the QWindow first and then the focus widget; act on the widget.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !routedWindow(widget))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);

    if (m_inDelivery) {
        // Our own redelivery to a text field: the field runs, its ancestors do not.
        if (widget == m_delivering)
            return false;
        key->accept();
        return true;
    }

    QPointer<QWidget> receiver(widget);
    const bool repeat = isRepeat(*key);
    // Keys from the display carry their time; the app's own and a test's synthetic ones do not
    // and are never judged early. Only a key that acts (Enter, Space) pressed before a screen
    // showed is no key of that screen: it was a second press of the one that opened it. Arrows
    // pressed then still move, as the user saw them coming.
    if (key->timestamp() != 0) {
        const auto time = quint32(key->timestamp());
        const quint32 acts = hidUsageOf(*key);
        const bool early =
            type == QEvent::KeyPress &&
            (acts == hid::kEnter || acts == hid::kKeypadEnter || acts == hid::kSpace) &&
            pressedBeforeShown(widget, time);
        m_lastKeyTime = time;
        m_lastKeyAtMs = routerClock().elapsed();
        if (early) {
            key->accept();
            return true;
        }
    }
    if (type == QEvent::KeyPress && !repeat) {
        quint32 usage = hidUsageOf(*key);
        int qtKey = key->key();
        // In a mirrored layout the listeners' "next" lies to the left: they see the arrows as
        // the left-to-right layout would, so each arrow still moves the way it points.
        if (widget->isRightToLeft() && (usage == hid::kLeft || usage == hid::kRight)) {
            usage = usage == hid::kLeft ? hid::kRight : hid::kLeft;
            qtKey = qtKey == Qt::Key_Left    ? Qt::Key_Right
                    : qtKey == Qt::Key_Right ? Qt::Key_Left
                                             : qtKey;
        }
        if (usage != hid::kNone && usage != hid::kKeypadEnter)
            dispatch(widget, KeyPress{usage, qtKey, key->modifiers(), key->text()});
    }

    if (receiver && takesText(receiver) && !isTabKey(key)) {
        m_inDelivery = true;
        m_delivering = receiver;
        QCoreApplication::sendEvent(receiver, event);
        m_inDelivery = false;
        m_delivering = nullptr;
    }
    key->accept();
    return true;
}

}  // namespace vexaro::kit

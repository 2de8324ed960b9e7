#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace vexaro {

// The signals of every state holder (Qt signals cannot live in a template).
class BlocBase : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Handlers started and not yet ended, and events added whose handler has not started.
    int pendingHandlers() const { return m_pending; }
    bool isIdle() const { return m_pending == 0; }

signals:
    // A new state became current; read it with state() during the emission.
    void stateChanged();
    // A handler ended with an exception. The holder goes on; nothing is shown to the user.
    void handlerFailed(const QString& what);

protected:
    int m_pending = 0;
};

// A state holder: one current state, one handler per event type, states published in order.
//
// add() returns before the handler starts; the handler starts from the event loop, in the order
// the events were added, without waiting for earlier handlers, so handlers interleave wherever
// one of them waits. A handler that throws ends there (its published states stay) and later
// events are handled as usual.
//
// Publishing rule: a state equal (State::operator==) to the current one is dropped once at least
// one state has been published.
//
// Handlers are member coroutines. After every co_await they must assume the holder may be gone:
// `const bool alive = co_await pause(10ms); if (!alive) co_return;` or a QPointer of their own.
// (Keep co_await out of an `if` condition: GCC 12 resumes a destroyed frame there.)
template <typename State, typename Event>
class Bloc : public BlocBase {
public:
    using StateType = State;
    using EventType = Event;
    using EventPtr = std::shared_ptr<const Event>;

    explicit Bloc(State initial, QObject* parent = nullptr)
        : BlocBase(parent), m_state(std::move(initial)) {}

    const State& state() const { return m_state; }

    void add(EventPtr event) {
        if (!event)
            return;
        const auto found = m_handlers.find(std::type_index(typeid(*event)));
        if (found == m_handlers.end())
            return;  // no handler registered: a programming error, and nothing to run
        ++m_pending;
        auto handler = found->second;
        QMetaObject::invokeMethod(
            this,
            [this, handler = std::move(handler), event = std::move(event)]() mutable {
                run(std::move(handler), std::move(event));
            },
            Qt::QueuedConnection);
    }

    // Calls `fn(state)` for every published state while `context` lives.
    template <typename Fn>
    QMetaObject::Connection listen(const QObject* context, Fn fn) {
        return connect(this, &BlocBase::stateChanged, context,
                       [this, fn = std::move(fn)]() { fn(m_state); });
    }

protected:
    using Handler = std::function<QCoro::Task<>(const Event&)>;

    // Registers the handler of the event type E (derived from Event). One handler per type.
    template <typename E, typename Self>
    void on(QCoro::Task<> (Self::*handler)(const E&)) {
        static_assert(std::is_base_of_v<Event, E>);
        Self* self = static_cast<Self*>(this);
        m_handlers[std::type_index(typeid(E))] = [self, handler](const Event& event) {
            return (self->*handler)(static_cast<const E&>(event));
        };
    }

    // Makes `next` the current state and tells the listeners, unless the publishing rule drops it.
    void publish(State next) {
        if (m_published && next == m_state)
            return;
        m_state = std::move(next);
        m_published = true;
        emit stateChanged();
    }

    // A fixed pause between a progress and a done status. False when the holder is gone after it.
    QCoro::Task<bool> pause(std::chrono::milliseconds duration) {
        QPointer<BlocBase> self(this);
        // A coarse timer may fire 5 % early; the pauses are part of the holders' contract.
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(duration);
        co_await timer;
        co_return !self.isNull();
    }

private:
    // Owns the event for the handler's whole run: handlers take it by reference.
    QCoro::Task<> run(Handler handler, EventPtr event) {
        QPointer<BlocBase> self(this);
        QString failure;
        bool failed = false;
        try {
            co_await handler(*event);
        } catch (const std::exception& e) {
            failed = true;
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failed = true;
            failure = QStringLiteral("unknown exception");
        }
        if (!self)
            co_return;
        --m_pending;
        if (failed)
            emit handlerFailed(failure);
    }

    State m_state;
    bool m_published = false;
    std::unordered_map<std::type_index, Handler> m_handlers;
};

// Tells a handler whether a later event of the same kind has started since it began. The newest
// catalogue load and the newest playlist selection decide what is shown.
class Supersession {
public:
    class Ticket {
    public:
        bool isCurrent() const { return m_owner && *m_owner == m_number; }

    private:
        friend class Supersession;
        Ticket(std::shared_ptr<quint64> owner, quint64 number)
            : m_owner(std::move(owner)), m_number(number) {}
        std::shared_ptr<quint64> m_owner;
        quint64 m_number;
    };

    Ticket next() { return Ticket(m_latest, ++*m_latest); }

private:
    std::shared_ptr<quint64> m_latest = std::make_shared<quint64>(0);
};

}  // namespace vexaro

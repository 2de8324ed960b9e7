// The generic holder: when handlers start, the publishing rule, concurrency and failures.
#include "blocs/bloc/bloc.h"
#include "blocs/bloc/bloc_locator.h"

#include "support/test_support.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using testing::spin;
using testing::waitUntil;

// The defaulted equality is what lets a new state be compared with the last one published, as
// EqualStateIsPublishedOnlyAsTheFirstPublication checks.
struct Numbers {
    int value = 0;
    bool operator==(const Numbers&) const = default;
};

// The virtual destructor makes the events polymorphic. Each handler given to `on` takes one
// derived type; Unhandled has none.
struct NumberEvent {
    virtual ~NumberEvent() = default;
};
// Publishes `first`, waits `waitMs` (when > 0) and publishes `second`.
struct Step final : NumberEvent {
    int first = 0;
    int waitMs = 0;
    int second = 0;
};
// Publishes `before`, then throws after a short sleep, so its publication stays and the next
// queued handler has already started.
struct Throw final : NumberEvent {
    int before = 0;
};
struct Unhandled final : NumberEvent {};

class NumberBloc : public Bloc<Numbers, NumberEvent> {
public:
    // The listener records every publication in order, so tests compare the whole sequence and not
    // just the final state.
    NumberBloc() : Bloc(Numbers{}) {
        on(&NumberBloc::onStep);
        on(&NumberBloc::onThrow);
        listen(this, [this](const Numbers& s) { published.append(s.value); });
    }
    // Fields left at zero mean a single publication with no wait.
    void step(int first, int waitMs = 0, int second = 0) {
        auto e = std::make_shared<Step>();
        e->first = first;
        e->waitMs = waitMs;
        e->second = second;
        add(std::move(e));
    }
    QList<int> published;
    // Counts handler entries, so a test can see whether add ran the handler at once.
    int started = 0;

private:
    QCoro::Task<> onStep(const Step& e) {
        ++started;
        publish({e.first});
        if (e.waitMs <= 0)
            co_return;
        // A false result means the holder was destroyed during the pause. Returning then avoids
        // publishing on a dead object, which HolderDestroyedWhileAHandlerWaits relies on.
        const bool alive = co_await pause(std::chrono::milliseconds(e.waitMs));
        if (!alive)
            co_return;
        publish({e.second});
    }
    QCoro::Task<> onThrow(const Throw& e) {
        publish({e.before});
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("broken reply");
    }
};

// add only queues the event. The handler runs from the event loop, so until then the state is
// unchanged and the holder is busy.
TEST(BlocTest, AddReturnsBeforeTheHandlerStarts) {
    NumberBloc bloc;
    bloc.step(5);
    EXPECT_EQ(bloc.started, 0);
    EXPECT_EQ(bloc.state().value, 0);
    EXPECT_FALSE(bloc.isIdle());
    ASSERT_TRUE(waitUntil([&] { return bloc.isIdle(); }));
    EXPECT_EQ(bloc.state().value, 5);
    EXPECT_EQ(bloc.published, QList<int>({5}));
}

// Trace: 0 goes out as the first publication, the second 0 equals the last one and is dropped, 1
// goes out, the second 1 is dropped, and the final 0 goes out, giving {0, 1, 0}.
TEST(BlocTest, EqualStateIsPublishedOnlyAsTheFirstPublication) {
    NumberBloc bloc;
    // Equal to the initial state, but nothing has been published yet: it goes out.
    bloc.step(0);
    bloc.step(0);
    bloc.step(1);
    bloc.step(1);
    bloc.step(0);
    ASSERT_TRUE(waitUntil([&] { return bloc.isIdle(); }));
    EXPECT_EQ(bloc.published, QList<int>({0, 1, 0}));
}

// All three start in queue order and publish 1, 3, 5. The second resumes at 10 ms and publishes 4,
// then the first at 50 ms publishes 2.
TEST(BlocTest, HandlersStartInOrderAndInterleaveAtTheirWaits) {
    NumberBloc bloc;
    bloc.step(1, 50, 2);  // waits 50 ms between its two states
    bloc.step(3, 10, 4);
    bloc.step(5);
    ASSERT_TRUE(waitUntil([&] { return bloc.isIdle(); }));
    EXPECT_EQ(bloc.published, QList<int>({1, 3, 5, 4, 2}));
}

// handlerFailed carries the exception's message as its first argument.
TEST(BlocTest, ThrowingHandlerEndsSilentlyAndTheHolderGoesOn) {
    NumberBloc bloc;
    QSignalSpy failures(&bloc, &BlocBase::handlerFailed);
    auto broken = std::make_shared<Throw>();
    broken->before = 7;
    bloc.add(broken);
    bloc.step(8, 10, 9);
    ASSERT_TRUE(waitUntil([&] { return bloc.isIdle(); }));
    // What the failing handler published stays; the next handler runs to its end.
    EXPECT_EQ(bloc.published, QList<int>({7, 8, 9}));
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(), QStringLiteral("broken reply"));
}

// With no handler nothing is queued, so the holder is idle right after add.
TEST(BlocTest, EventWithoutHandlerIsIgnored) {
    NumberBloc bloc;
    bloc.add(std::make_shared<Unhandled>());
    EXPECT_TRUE(bloc.isIdle());
    bloc.step(2);
    ASSERT_TRUE(waitUntil([&] { return bloc.isIdle(); }));
    EXPECT_EQ(bloc.published, QList<int>({2}));
}

// spin(5) lets both handlers start. The 40 ms spin passes the 20 ms wake-up, and the test passes
// if the resumed handler does not crash.
TEST(BlocTest, HolderDestroyedWhileAHandlerWaits) {
    auto* bloc = new NumberBloc;
    bloc->step(1, 20, 2);
    bloc->step(3);
    spin(5);
    delete bloc;  // the first handler is in its pause
    spin(40);     // it resumes, finds the holder gone and ends
    SUCCEED();
}

// Each next() makes every earlier ticket stale.
TEST(BlocTest, SupersessionKeepsOnlyTheNewestTicketCurrent) {
    Supersession loads;
    const auto first = loads.next();
    EXPECT_TRUE(first.isCurrent());
    const auto second = loads.next();
    EXPECT_FALSE(first.isCurrent());
    EXPECT_TRUE(second.isCurrent());
}

// Locator.

class Tracked : public QObject {
public:
    // Counts constructions through the given counter.
    explicit Tracked(int* made) { ++*made; }
};
class Dependent : public QObject {
public:
    explicit Dependent(Tracked* other) : other(other) {}
    Tracked* other;
};

// Factories run lazily. Dependent's factory finds Tracked through the locator it is handed, so
// finding Dependent builds Tracked first. A repeated find reuses the same object, and a type never
// provided gives null.
TEST(BlocLocatorTest, MakesEachHolderAtItsFirstLookupOnly) {
    int made = 0;
    BlocLocator locator;
    locator.provide<Tracked>([&](BlocLocator&) { return std::make_unique<Tracked>(&made); });
    locator.provide<Dependent>(
        [](BlocLocator& l) { return std::make_unique<Dependent>(l.find<Tracked>()); });
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(locator.isCreated<Tracked>());
    Dependent* dependent = locator.find<Dependent>();
    ASSERT_NE(dependent, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dependent->other, locator.find<Tracked>());
    EXPECT_EQ(locator.find<Dependent>(), dependent);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(locator.find<NumberBloc>(), nullptr);  // never provided
}

// of() walks up the parent chain to the nearest installed locator, and falls back to the default
// only when there is none. The default is global, so it is reset to keep later tests from seeing
// it.
TEST(BlocLocatorTest, ObjectsFindTheLocatorOfTheirNearestInstalledAncestor) {
    QObject root;
    QObject child(&root);
    QObject grandChild(&child);
    QObject stranger;
    BlocLocator outer;
    BlocLocator inner;
    BlocLocator fallback;
    outer.install(&root);
    EXPECT_EQ(BlocLocator::of(&grandChild), &outer);
    inner.install(&child);
    EXPECT_EQ(BlocLocator::of(&grandChild), &inner);
    EXPECT_EQ(BlocLocator::of(&root), &outer);
    EXPECT_EQ(BlocLocator::of(&stranger), nullptr);
    BlocLocator::setDefault(&fallback);
    EXPECT_EQ(BlocLocator::of(&stranger), &fallback);
    BlocLocator::setDefault(nullptr);
}

// Destroying a locator removes it from the object it was installed on.
TEST(BlocLocatorTest, DestroyedLocatorIsNoLongerFound) {
    QObject root;
    {
        BlocLocator locator;
        locator.install(&root);
        EXPECT_EQ(BlocLocator::of(&root), &locator);
    }
    EXPECT_EQ(BlocLocator::of(&root), nullptr);
}

}  // namespace
}  // namespace vexaro

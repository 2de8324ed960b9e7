/*
 * Tests RouteStack, the stack of Screen routes that push and leave move through, and the helpers
 * that act on it. A push shows the new screen, hides the one below and focuses the new top. It
 * returns a task that runTask drives to the value given to leave, or to an empty answer when the
 * route goes by replaceAll or by deletion. The tests also check that a coroutine whose screen is
 * gone does not go on with its body. They cover PushGuard admitting one push until its route is
 * popped, DelayedFocus ignoring a gone or covered screen, and retranslateAll relabelling every
 * route in place.
 */
#include "kit_fixture.h"
#include "support/test_support.h"

#include "shared/kit/delayed_focus.h"
#include "shared/kit/key_router.h"
#include "shared/kit/push_guard.h"
#include "shared/kit/route_stack.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

namespace vexaro::kit {
namespace {

using testing::pressKey;
using testing::showActive;
using vexaro::testing::runTask;
using vexaro::testing::spin;
using vexaro::testing::waitUntil;

// Stands in for the language service: the active language and its one message.
QString g_language = "en";
// Throws std::out_of_range for any code other than the three below, so the tests set only these.
QString message() {
    static const std::map<QString, QString> kTexts = {
        {"en", "Live TV"}, {"ar", "البث المباشر"}, {"fr", "TV en direct"}};
    return kTexts.at(g_language);
}

class TestScreen : public Screen {
public:
    TestScreen() {
        auto* layout = new QVBoxLayout(this);
        title = new QLabel;
        field = new QLineEdit;
        button = new QPushButton("row");
        layout->addWidget(title);
        layout->addWidget(field);
        layout->addWidget(button);
        retranslate();
    }
    // Called once by the constructor, then once for each retranslateAll; retranslations counts the
    // calls.
    void retranslate() override {
        title->setText(message());
        ++retranslations;
    }

    QLabel* title;
    QLineEdit* field;
    QPushButton* button;
    int retranslations = 0;
};

class RouteStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setLayout(new QVBoxLayout);
        stack = new RouteStack;
        window.layout()->addWidget(stack);
        root = new TestScreen;
        stack->replaceAll(root);
        showActive(window);
    }
    void TearDown() override {
        // The language and the layout direction are process-wide, so a test that changes them must
        // not carry them into the next.
        g_language = "en";
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    KeyRouter router;
    QWidget window;
    RouteStack* stack = nullptr;
    TestScreen* root = nullptr;
};

TEST_F(RouteStackTest, PushCompletesWithThePopValueAndGivesTheFocusBack) {
    root->button->setFocus();
    auto* second = new TestScreen;
    // Tracks whether the popped screen is eventually deleted.
    QPointer<TestScreen> gone(second);
    auto pushed = root->push(second);
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(stack->top(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), second) << "the pushed screen takes the focus";

    // leave pops the route because second is on top, and answers true.
    EXPECT_TRUE(second->leave(42));
    // The push task must not resume inside leave, only on a later turn driven by runTask.
    EXPECT_FALSE(pushed.isReady()) << "the waiter resumed inside the pop";
    auto result = runTask(std::move(pushed));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, QVariant(42));
    EXPECT_EQ(stack->depth(), 1);
    // The focus returns to the widget that held it before the push, not merely to the root screen.
    EXPECT_EQ(QApplication::focusWidget(), root->button);
    EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));
}

TEST_F(RouteStackTest, TheLastRouteAndAScreenThatIsNotOnTopAreNeverPopped) {
    // Only one route: popping it would leave the stack empty.
    EXPECT_FALSE(stack->pop());
    auto* second = new TestScreen;
    auto pushed = root->push(second);
    // root is covered by second, so its leave is refused.
    EXPECT_FALSE(root->leave()) << "a late continuation of the screen below popped the top";
    EXPECT_EQ(stack->top(), second);
    EXPECT_TRUE(stack->pop());
    EXPECT_FALSE(stack->pop());
    EXPECT_EQ(stack->depth(), 1);
}

TEST_F(RouteStackTest, ReplaceAllLeavesOneRouteAndCompletesTheWaitersWithNothing) {
    auto* second = new TestScreen;
    auto first = root->push(second);
    // A push made on the stack itself, so two awaiters are pending when replaceAll runs.
    auto secondPush = stack->push(new TestScreen);
    QPointer<TestScreen> oldRoot(root);
    auto* splash = new TestScreen;
    stack->replaceAll(splash);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top(), splash);
    auto a = runTask(std::move(first));
    auto b = runTask(std::move(secondPush));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(*a);
    EXPECT_FALSE(*b);
    // The replaced root is deleted later, not inside replaceAll.
    EXPECT_TRUE(waitUntil([&] { return oldRoot.isNull(); }));
}

TEST_F(RouteStackTest, AScreenDeletedFromOutsideLeavesNoRouteBehind) {
    auto* second = new TestScreen;
    auto pushed = root->push(second);
    // Deleted directly, not through leave.
    delete second;
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top(), root);
    EXPECT_TRUE(root->isVisible());
    auto result = runTask(std::move(pushed));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    // Only the root remains, so pop refuses.
    EXPECT_FALSE(stack->pop()) << "a pop reached the freed screen";
}

// A screen that opens a detail screen and counts on its return.
class OpeningScreen : public TestScreen {
public:
    // Goes on only with an answer; an empty result ends the task without touching resumed or
    // m_returns.
    QCoro::Task<> openDetail(int* resumed) {
        auto result = co_await push(new TestScreen);
        if (!result)
            co_return;
        ++*resumed;
        ++m_returns;  // a member: touching it after the screen is gone is a use after free
    }
    int m_returns = 0;
};

TEST_F(RouteStackTest, AContinuationWhoseScreenIsGoneDoesNothing) {
    auto* opener = new OpeningScreen;
    stack->replaceAll(opener);
    int resumed = 0;
    auto task = opener->openDetail(&resumed);
    // The detail screen pops (it answered) in the same turn in which the shell replaced the stack.
    stack->top()->leave(1);
    stack->replaceAll(new TestScreen);
    EXPECT_TRUE(runTask(std::move(task)));
    EXPECT_EQ(resumed, 0);

    // The same continuation runs normally while its screen lives.
    auto* live = new OpeningScreen;
    stack->replaceAll(live);
    // The same steps with the opener still on the stack: the answer reaches the body, which counts
    // once in each counter.
    auto again = live->openDetail(&resumed);
    stack->top()->leave(1);
    EXPECT_TRUE(runTask(std::move(again)));
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(live->m_returns, 1);
}

// Enter opens a detail screen through the push guard; Escape leaves it.
class GuardedScreen : public TestScreen {
public:
    GuardedScreen() {
        // Enter asks the guard to push a detail screen built by the lambda; built counts its runs,
        // so a push the guard refuses leaves it unchanged.
        setKeyHandler([this](const KeyPress& p) {
            if (p.is(hid::kEnter))
                guard.push(this, [this] {
                    ++built;
                    auto* detail = new TestScreen;
                    // Escape in the detail screen leaves it, which frees the guard for the next
                    // push.
                    detail->setKeyHandler([detail](const KeyPress& k) {
                        if (k.is(hid::kEscape))
                            detail->leave();
                    });
                    return detail;
                });
        });
    }
    PushGuard guard;
    int built = 0;
};

TEST_F(RouteStackTest, PushGuardIgnoresASecondEnterUntilThePushedRouteIsPopped) {
    auto* home = new GuardedScreen;
    stack->replaceAll(home);
    pressKey(home, Qt::Key_Return);
    // The second Enter arrives before anything else happens (the focus is now on the detail, so
    // send it to the home screen, as a queued press would be).
    pressKey(home, Qt::Key_Return);
    EXPECT_EQ(home->built, 1);
    EXPECT_EQ(stack->depth(), 2);
    // The guard stays closed while the detail route is on the stack.
    EXPECT_FALSE(home->guard.canNavigate());

    pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(stack->depth(), 1);
    // The guard reopens after the pop, not inside it, hence the poll.
    EXPECT_TRUE(waitUntil([&] { return home->guard.canNavigate(); }));
    pressKey(home, Qt::Key_Return);
    EXPECT_EQ(home->built, 2);
    EXPECT_EQ(stack->depth(), 2);
}

TEST_F(RouteStackTest, DelayedFocusMovesAfterTheDelayAndNeverOnceTheScreenIsGone) {
    auto* screen = new TestScreen;
    auto pushed = root->push(screen);
    // Tied to screen; it moves the focus only after DelayedFocus::kDelayMs.
    auto* focus = new DelayedFocus(screen);
    int before = 0;
    focus->focus(screen->button, [&] { ++before; });
    EXPECT_NE(QApplication::focusWidget(), screen->button) << "the focus moved at once";
    // The move comes from the timer, so it is polled for, and the callback has run once by the
    // time the focus arrives.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == screen->button; }));
    EXPECT_EQ(before, 1);

    QPointer<QLineEdit> field(screen->field);
    focus->focus(field, [&] { ++before; });
    // Removes screen and its field before the timer fires: the callback must not run, and the
    // focus lands on root itself.
    screen->leave();
    spin(3 * DelayedFocus::kDelayMs);
    EXPECT_EQ(before, 1);
    EXPECT_TRUE(field.isNull());
    EXPECT_EQ(QApplication::focusWidget(), root);

    // A screen covered by another route does not grab the focus either.
    auto* covered = new DelayedFocus(root);
    auto top = root->push(new TestScreen);
    covered->focus(root->button, [&] { ++before; });
    spin(3 * DelayedFocus::kDelayMs);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(QApplication::focusWidget(), stack->top());
}

TEST_F(RouteStackTest, LanguageSwitchRelabelsEveryRouteAndArabicTurnsRightToLeft) {
    root->field->setText("typed");
    auto* middle = new TestScreen;
    auto p1 = root->push(middle);
    // Three routes: root, middle and a third on top.
    auto p2 = middle->push(new TestScreen);
    ASSERT_EQ(stack->depth(), 3);

    g_language = "ar";
    QApplication::setLayoutDirection(Qt::RightToLeft);  // what the language service does
    // Relabels every route, the two covered ones included.
    stack->retranslateAll();
    EXPECT_EQ(root->title->text(), message()) << "the screen two routes deep kept its old label";
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root->field->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root->field->text(), "typed") << "the screen was rebuilt, not relabelled";
    EXPECT_EQ(stack->top()->layoutDirection(), Qt::RightToLeft);

    g_language = "fr";
    QApplication::setLayoutDirection(Qt::LeftToRight);
    stack->retranslateAll();
    EXPECT_EQ(root->title->text(), "TV en direct");
    EXPECT_EQ(middle->title->text(), "TV en direct");
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);
    // One call from the constructor and one for each of the two retranslateAll calls.
    EXPECT_EQ(root->retranslations, 3);
}

}  // namespace
}  // namespace vexaro::kit

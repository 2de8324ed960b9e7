/*
 * Exercises OverlayHost, which stacks modal dialogs over a window holding a RouteStack, as a user
 * reaches them by keyboard and mouse. The fixture shows a window whose layout holds the stack with
 * one Screen that counts the keys it hears. It puts the focus on that screen's button and creates
 * the host over the window. Each test then presents or opens a dialog and checks where the focus,
 * keys and clicks end up. open returns a task that runTask drives to its answer, an empty answer
 * meaning the dialog closed without one, while present only shows the dialog.
 */
#include "kit_fixture.h"
#include "support/test_support.h"

#include "shared/kit/delayed_focus.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/route_stack.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <QVBoxLayout>

namespace vexaro::kit {
namespace {

using testing::pressKey;
using testing::showActive;
using vexaro::testing::runTask;
using vexaro::testing::spin;
using vexaro::testing::waitUntil;

// A language dialog in small: three rows, then YES and CANCEL.
struct Dialog {
    Dialog()
        : model([](const QString& s, int role) {
              // Each row shows its string as its title; every other role reads as an empty
              // QVariant.
              return role == TitleRole ? QVariant(s) : QVariant();
          }) {
        box = new QWidget;
        box->setFixedSize(400, 300);
        auto* layout = new QVBoxLayout(box);
        list = new LazyListView;
        // Three rows, so the current row runs from 0 to 2 and a Down from row 2 leaves the list.
        model.setItems({"English", "Français", "العربية"});
        list->setModel(&model);
        yes = new QPushButton("YES");
        cancel = new QPushButton("CANCEL");
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(yes);
        buttons->addWidget(cancel);
        layout->addWidget(list);
        layout->addLayout(buttons);
    }
    VectorListModel<QString> model;
    QWidget* box;
    LazyListView* list;
    QPushButton* yes;
    QPushButton* cancel;
};

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        stack = new RouteStack;
        window.layout()->addWidget(stack);
        host = new OverlayHost(&window);
        screen = new Screen;
        screenButton = new QPushButton("tile", screen);
        // Any key that reaches the screen under a dialog bumps this count; the first test expects
        // it to stay zero.
        screen->setKeyHandler([this](const KeyPress&) { ++screenKeys; });
        stack->replaceAll(screen);
        showActive(window);
        // The focus starts here so the tests can check that closing the last dialog gives it back
        // to this button.
        screenButton->setFocus();
    }

    // Sends a key where the platform would: to the focused widget.
    void key(int k, Qt::KeyboardModifiers mods = {}) {
        // Pressing on whatever holds the focus, rather than on a chosen target, lets the overlay's
        // own focus handling decide where each key lands.
        pressKey(QApplication::focusWidget(), k, mods);
    }
    QWidget* focused() const { return QApplication::focusWidget(); }

    // Declared before the window, so it is built first and destroyed after the window and all its
    // widgets.
    KeyRouter router;
    QWidget window;
    RouteStack* stack = nullptr;
    OverlayHost* host = nullptr;
    Screen* screen = nullptr;
    QPushButton* screenButton = nullptr;
    int screenKeys = 0;
};

TEST_F(OverlayTest, ArrowsAndTabWalkRowsAndButtonsAndEnterOrSpaceActivate) {
    Dialog d;
    QSignalSpy rows(d.list, &LazyListView::rowActivated);
    int yesClicks = 0;
    int cancelClicks = 0;
    QObject::connect(d.yes, &QPushButton::clicked, [&] { ++yesClicks; });
    QObject::connect(d.cancel, &QPushButton::clicked, [&] { ++cancelClicks; });
    // present shows the dialog without a task to await; the focus moves to the list, its first
    // focusable child, at row 0.
    host->present(d.box, {});
    ASSERT_EQ(focused(), d.list);
    EXPECT_EQ(d.list->currentRow(), 0);

    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        QWidget* focus;
        int row;  // the list's current row after the key
    };
    // Traced: Down moves the row from 0 to 1 to 2, then leaves the last row for YES. Left and
    // Right walk the buttons, and Up from a button enters the list at its last row. Tab advances a
    // row while one remains, then walks the buttons, and from CANCEL wraps to the list at row 0.
    // Backtab from there goes back to CANCEL.
    const Step steps[] = {
        {Qt::Key_Down, {}, d.list, 1},
        {Qt::Key_Down, {}, d.list, 2},
        {Qt::Key_Down, {}, d.yes, 2},
        {Qt::Key_Right, {}, d.cancel, 2},
        {Qt::Key_Right, {}, d.cancel, 2},  // arrows stop at the end
        {Qt::Key_Left, {}, d.yes, 2},
        {Qt::Key_Up, {}, d.list, 2},  // back into the list at its last row
        {Qt::Key_Up, {}, d.list, 1},
        {Qt::Key_Tab, {}, d.list, 2},
        {Qt::Key_Tab, {}, d.yes, 2},
        {Qt::Key_Tab, {}, d.cancel, 2},
        {Qt::Key_Tab, {}, d.list, 0},  // Tab wraps
        {Qt::Key_Backtab, Qt::ShiftModifier, d.cancel, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(QTest::toString(QKeySequence(s.key)));
        key(s.key, s.mods);
        EXPECT_EQ(focused(), s.focus);
        EXPECT_EQ(d.list->currentRow(), s.row);
    }

    // The focus is on CANCEL after the Backtab, so Return clicks it; Left then reaches YES, which
    // Space clicks.
    key(Qt::Key_Return);
    EXPECT_EQ(cancelClicks, 1);
    key(Qt::Key_Left);
    key(Qt::Key_Space);
    EXPECT_EQ(yesClicks, 1);
    // Up from YES enters the list at row 2, so Space activates that row and rowActivated carries
    // 2.
    key(Qt::Key_Up);
    key(Qt::Key_Space);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(0).toInt(), 2);
    EXPECT_EQ(screenKeys, 0) << "the screen under the dialog heard its keys";
}

TEST_F(OverlayTest, EscapeAndTheBarrierCloseOnlyADismissibleDialog) {
    Dialog fixed;
    OverlayOptions locked;
    locked.dismissible = false;
    // The task is kept unawaited; it must stay pending while the Escape and the barrier click
    // below are ignored.
    auto stays = host->open(fixed.box, locked);
    key(Qt::Key_Escape);
    // host->top() is the top overlay, and the point (5, 5) lies on its barrier, off the box.
    QTest::mouseClick(host->top(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(host->count(), 1);
    EXPECT_FALSE(stays.isReady());

    auto* inner = new QWidget;
    inner->setFixedSize(200, 100);
    auto escaped = host->open(inner, {});
    ASSERT_EQ(host->count(), 2);
    key(Qt::Key_Escape);
    EXPECT_EQ(host->count(), 1);
    // The outer optional says the task finished; the inner one is empty because Escape gave no
    // answer.
    auto result = runTask(std::move(escaped));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << "a dismissed dialog gave an answer";
    EXPECT_EQ(Overlay::enclosing(focused()), host->top())
        << "the focus did not go back to the dialog below";

    // Only its own answer closes it.
    EXPECT_TRUE(host->finishTop(7));
    auto answered = runTask(std::move(stays));
    ASSERT_TRUE(answered && *answered);
    EXPECT_EQ(**answered, QVariant(7));
}

// A double click on a tile that opens a dialog: the second press lands on the new barrier. It
// used to close the dialog at once; a press that began before the dialog leaves it open, and a
// click on the barrier afterwards still closes it.
TEST_F(OverlayTest, TheSecondPressOfTheDoubleClickThatOpenedADialogLeavesItOpen) {
    // Each click of the screen's button presents a fresh 100 by 60 dialog, so opened counts how
    // many dialogs the double click made.
    int opened = 0;
    QObject::connect(screenButton, &QPushButton::clicked, screenButton, [&] {
        ++opened;
        auto* box = new QWidget;
        box->setFixedSize(100, 60);
        host->present(box, {});
    });
    window.resize(600, 400);
    screenButton->move(20, 20);
    // Lets the resize and the move take effect before the button's centre is mapped into the
    // window.
    spin(20);
    const QPoint at = screenButton->mapTo(&window, screenButton->rect().center());
    // Sent to the QWindow, so each press goes to whatever widget sits under the point at that
    // moment.
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
    spin(20);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(host->count(), 1) << "the double click closed the dialog it opened";
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    // The click point lies on the barrier; the close is polled for rather than checked at once.
    EXPECT_TRUE(waitUntil([&] { return host->count() == 0; }));
}

TEST_F(OverlayTest, FinishAnswersTheAwaiterAndGivesTheFocusBack) {
    auto* box = new QWidget;
    box->setFixedSize(300, 200);
    auto* ok = new QPushButton("OK", box);
    QObject::connect(ok, &QPushButton::clicked,
                     [ok] { Overlay::enclosing(ok)->finish(QString("yes")); });
    auto answer = host->open(box, {});
    QTest::mouseClick(ok, Qt::LeftButton);
    auto result = runTask(std::move(answer));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, QVariant(QString("yes")));
    EXPECT_EQ(host->count(), 0);
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(focused(), screenButton);

    // A click inside the box, off its buttons, closes nothing; one on the barrier does.
    auto* second = new QWidget;
    second->setFixedSize(300, 200);
    host->present(second, {});
    // The box's centre, on no child widget.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_EQ(host->count(), 1);
    // Near the top overlay's corner, on the barrier.
    QTest::mouseClick(host->top(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(host->count(), 0);
}

TEST_F(OverlayTest, AnOverlayDeletedWithoutClosingLeavesTheHostClean) {
    auto* box = new QWidget;
    box->setFixedSize(300, 200);
    auto answer = host->open(box, {});
    // The overlay goes away on a later event-loop turn and not through finish; the awaiter must
    // still complete, with an empty answer.
    host->top()->deleteLater();
    auto result = runTask(std::move(answer));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(host->count(), 0);
    EXPECT_EQ(host->top(), nullptr);
    EXPECT_FALSE(host->isVisible()) << "an empty host still covers the window";
    // With no overlay left there is nothing to finish, so finishTop answers false.
    EXPECT_FALSE(host->finishTop());
}

TEST_F(OverlayTest, TheScreenBelowCannotTakeTheFocusWhileADialogIsOpen) {
    auto* box = new QWidget;
    box->setFixedSize(300, 200);
    auto* field = new QLineEdit(box);
    auto* ok = new QPushButton("OK", box);
    ok->move(0, 50);
    host->present(box, {});
    // The line edit is the box's first focusable child, so presenting focuses it.
    ASSERT_EQ(focused(), field);
    // Asks for the focus on the covered screen's button after DelayedFocus::kDelayMs; spinning
    // three delays gives that timer ample time to fire.
    DelayedFocus later(screen);
    later.focus(screenButton);
    spin(3 * DelayedFocus::kDelayMs);
    EXPECT_TRUE(Overlay::enclosing(focused())) << "the focus went under the barrier";

    // In a field, Space types and Enter stays with the field; Down moves on.
    field->setFocus();
    QTest::keyClicks(field, "a b");
    EXPECT_EQ(field->text(), "a b");
    // ok sits 50 pixels below the field, so Down moves to it.
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), ok);
}

// A field that gives up the focus on Enter leaves nothing focused; the dialog takes the keyboard
// back, so the keys still reach it and Escape still closes it.
TEST_F(OverlayTest, FocusGivenUpInsideADialogComesBackToIt) {
    auto* box = new QWidget;
    box->setFixedSize(300, 200);
    auto* field = new QLineEdit(box);
    // Leaves no widget focused once Return is pressed in the field.
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] { field->clearFocus(); });
    new QPushButton("OK", box);
    host->present(box, {});
    ASSERT_EQ(focused(), field);
    key(Qt::Key_Return);
    // The dialog takes the focus back later, not within the key press, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return focused() != nullptr; }));
    EXPECT_EQ(Overlay::enclosing(focused()), host->top());
    // The {} options leave this dialog dismissible, so Escape closes it once the focus is back
    // inside.
    key(Qt::Key_Escape);
    EXPECT_EQ(host->count(), 0);
    EXPECT_EQ(focused(), screenButton);
}

TEST_F(OverlayTest, ToastIsCentredAtItsWidthAndGoesAway) {
    host->toast("Copied MAC address", 400, 50, 60);
    // The QPointer turns null when the toast is deleted, which the checks below rely on.
    QPointer<QWidget> toast = host->currentToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->width(), 400);
    EXPECT_EQ(toast->x(), (window.width() - 400) / 2);
    // QRect::bottom() is the last row of pixels inside the rectangle, so bottom() + 1 is the edge,
    // 50 pixels above the window's bottom.
    EXPECT_EQ(toast->geometry().bottom() + 1, window.height() - 50);
    EXPECT_EQ(focused(), screenButton) << "a toast took the focus";
    // Showing a second toast deletes the first at once.
    host->toast("Second", 300, -1, 60);  // replaces the first, at the default height
    EXPECT_TRUE(toast.isNull());
    toast = host->currentToast();
    // With -1 the bottom edge sits 30 pixels below the window's middle: in a 400-pixel-high
    // window, at 400 - (200 - 30) = 230.
    EXPECT_EQ(toast->geometry().bottom() + 1, window.height() - (window.height() / 2 - 30));
    // The toast removes itself, within three seconds.
    EXPECT_TRUE(waitUntil([&] { return toast.isNull(); }, std::chrono::seconds(3)));
}

}  // namespace
}  // namespace vexaro::kit

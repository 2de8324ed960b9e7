/*
 * Tests how key events become HID usage codes and how a KeyRouter hands each key press to
 * KeyListener callbacks. The HidUsage tests check the usage taken from X11 keycodes, Windows scan
 * codes and Qt keys, with a known scan code preferred over the Qt key. The KeyRouterTest fixture
 * builds a small widget tree and puts a listener on most of its widgets. Each listener appends its
 * name and the usage it heard to one shared vector. Each test sends key events and compares that
 * record, so both the order in which listeners are reached and which keys reach them at all are
 * checked.
 */
#include "kit_fixture.h"

#include "shared/kit/hid_usage.h"
#include "shared/kit/key_router.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <vector>

namespace vexaro::kit {
namespace {

using testing::pressKey;
using testing::sendKey;
using testing::showActive;

// One row of the key table: the event a platform would deliver (scan code, Qt key, modifiers) and
// the usage hidUsageOf must return for it.
struct KeyCase {
    const char* name;
    quint32 scanCode;  // X11 keycode = evdev + 8
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    quint32 usage;
};

// Every key the screens and players compare, plus the keys around them that must not be taken
// for them.
const KeyCase kKeys[] = {
    {"Escape", 9, Qt::Key_Escape, {}, hid::kEscape},
    {"Enter", 36, Qt::Key_Return, {}, hid::kEnter},
    {"Tab", 23, Qt::Key_Tab, {}, hid::kTab},
    {"Shift+Tab", 23, Qt::Key_Backtab, Qt::ShiftModifier, hid::kTab},
    {"Space", 65, Qt::Key_Space, {}, hid::kSpace},
    {"Right", 114, Qt::Key_Right, {}, hid::kRight},
    {"Left", 113, Qt::Key_Left, {}, hid::kLeft},
    {"Down", 116, Qt::Key_Down, {}, hid::kDown},
    {"Up", 111, Qt::Key_Up, {}, hid::kUp},
    {"Keypad Enter", 104, Qt::Key_Enter, Qt::KeypadModifier, hid::kKeypadEnter},
    {"Keypad 2 (not Down)", 88, Qt::Key_2, Qt::KeypadModifier, 0x7005A},
    {"Keypad 4 without Num Lock (not Left)", 83, Qt::Key_Left, Qt::KeypadModifier, 0x7005C},
    {"Backspace", 22, Qt::Key_Backspace, {}, hid::kBackspace},
    {"A", 38, Qt::Key_A, {}, 0x70004},
    {"F5", 71, Qt::Key_F5, {}, 0x7003E},
    {"Home", 110, Qt::Key_Home, {}, hid::kHome},
    {"Page Up", 112, Qt::Key_PageUp, {}, hid::kPageUp},
    {"End", 115, Qt::Key_End, {}, hid::kEnd},
    {"Page Down", 117, Qt::Key_PageDown, {}, hid::kPageDown},
    {"Keypad 9 without Num Lock (not Page Up)", 81, Qt::Key_PageUp, Qt::KeypadModifier, 0x70061},
};

// Each row is checked twice: once with the X11 keycode set, and once as a synthetic event with no
// scan code. Both the scan-code table and the Qt-key fallback must give the same usage. The keypad
// rows require the keypad modifier to keep keypad keys apart from the arrows and Page Up, even
// when Qt reports Key_Left or Key_PageUp.
TEST(HidUsage, EachKeyFromScanCodeAndFromQtKey) {
    for (const KeyCase& k : kKeys) {
        SCOPED_TRACE(k.name);
        // The three trailing numbers are the native scan code, native virtual key and native
        // modifiers; only the scan code is filled in.
        QKeyEvent real(QEvent::KeyPress, k.qtKey, k.modifiers, k.scanCode, 0, 0);
        EXPECT_EQ(hidUsageOf(real), k.usage) << "from the scan code";
        QKeyEvent synthetic(QEvent::KeyPress, k.qtKey, k.modifiers);
        EXPECT_EQ(hidUsageOf(synthetic), k.usage) << "from the Qt key";
    }
}

// The table is fed straight to hidUsageFromWindowsScanCode rather than through a QKeyEvent. The
// pairs show the mapping tells codes with the same low byte apart: 0x148 gives Up, while 0x48
// gives the keypad's 8.
TEST(HidUsage, WindowsScanCodes) {
    const struct {
        quint32 scanCode;
        quint32 usage;
    } kWindows[] = {
        {0x01, hid::kEscape}, {0x1C, hid::kEnter},  {0x0F, hid::kTab},
        {0x39, hid::kSpace},  {0x14D, hid::kRight}, {0x14B, hid::kLeft},
        {0x150, hid::kDown},  {0x148, hid::kUp},    {0x11C, hid::kKeypadEnter},
        {0x48, 0x70060},  // the keypad's 8, not Up
        {0x1E, 0x70004},
    };
    for (const auto& k : kWindows) {
        SCOPED_TRACE(k.scanCode);
        EXPECT_EQ(hidUsageFromWindowsScanCode(k.scanCode), k.usage);
    }
}

// Keycode 24 with Qt::Key_A and text "a" must give 0x70014, not the 0x70004 the key table gives
// for A, so the physical position decides over the layout's letter.
TEST(HidUsage, ScanCodeWinsOverTheLayout) {
    // On a French keyboard the key in the Q place types "A": the physical key is still Q.
    QKeyEvent azerty(QEvent::KeyPress, Qt::Key_A, {}, 24, 0, 0, "a");
    EXPECT_EQ(hidUsageOf(azerty), 0x70014u);
    // A scan code the table does not know falls back to the Qt key.
    QKeyEvent unknown(QEvent::KeyPress, Qt::Key_Escape, {}, 250, 0, 0);
    EXPECT_EQ(hidUsageOf(unknown), hid::kEscape);
    // With keycode = evdev + 8, keycodes 0 to 7 have no evdev key behind them and must map to
    // kNone.
    EXPECT_EQ(hidUsageFromX11Keycode(0), hid::kNone);
    EXPECT_EQ(hidUsageFromX11Keycode(7), hid::kNone);
}

// outer > middle > inner button, and a sibling beside middle; each with a listener.
class KeyRouterTest : public ::testing::Test {
protected:
    // Builds window > middle > {button, second}, with sibling beside middle. The second button
    // gets no listener here, so tests can attach their own. Routing starts at the focused widget,
    // so focus on button is asserted before any test runs.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        middle = new QWidget;
        sibling = new QPushButton("sibling");
        layout->addWidget(middle);
        layout->addWidget(sibling);
        auto* inner = new QVBoxLayout(middle);
        button = new QPushButton("inner");
        second = new QPushButton("second");
        inner->addWidget(button);
        inner->addWidget(second);
        listen(&window, "window");
        listen(middle, "middle");
        listen(button, "button");
        listen(sibling, "sibling");
        showActive(window);
        button->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), button);
    }

    // The listener is not kept anywhere. Its callback appends the widget's name and the usage, so
    // the order of heard is the order in which listeners were reached.
    void listen(QWidget* w, QString name) {
        new KeyListener(w, [this, name](const KeyPress& p) { heard.push_back({name, p.usage}); });
    }

    // Drops the usages, so tests can compare only the order of listeners.
    std::vector<QString> names() const {
        std::vector<QString> out;
        for (const auto& h : heard)
            out.push_back(h.first);
        return out;
    }

    // Declared before the widgets, so the router is constructed before them and destroyed after
    // them.
    KeyRouter router;
    QWidget window;
    QWidget* middle = nullptr;
    QPushButton* button = nullptr;
    QPushButton* second = nullptr;
    QPushButton* sibling = nullptr;
    std::vector<std::pair<QString, quint32>> heard;
};

// Escape sent to the focused button is heard at button, then middle, then window. The sibling is
// not an ancestor of button and hears nothing.
TEST_F(KeyRouterTest, KeyDownReachesListenersFromTheFocusedWidgetOutwards) {
    sendKey(button, QEvent::KeyPress, Qt::Key_Escape, {}, 9);
    EXPECT_EQ(names(), (std::vector<QString>{"button", "middle", "window"}));
    for (const auto& h : heard)
        EXPECT_EQ(h.second, hid::kEscape);
}

// A mirrored part of the window counts in reading order: its Left is the next item, as Right is
// in a left-to-right part; Up and Down stay.
TEST_F(KeyRouterTest, ArrowsTradePlacesInARightToLeftPart) {
    // Only middle is mirrored. The button inside it must report Left as kRight and Right as kLeft,
    // with Up unchanged. The sibling, outside middle, must still report Left as kLeft, so the
    // direction comes from the focused widget's part, not from the window.
    middle->setLayoutDirection(Qt::RightToLeft);
    sendKey(button, QEvent::KeyPress, Qt::Key_Left, {}, 113);
    sendKey(button, QEvent::KeyPress, Qt::Key_Right, {}, 114);
    sendKey(button, QEvent::KeyPress, Qt::Key_Up, {}, 111);
    sibling->setFocus();
    sendKey(sibling, QEvent::KeyPress, Qt::Key_Left, {}, 113);
    // Middle and window hear each key too; only the entries of the focused widgets are compared.
    std::vector<quint32> atButton, atSibling;
    for (const auto& [name, usage] : heard)
        if (name == "button")
            atButton.push_back(usage);
        else if (name == "sibling")
            atSibling.push_back(usage);
    EXPECT_EQ(atButton, (std::vector<quint32>{hid::kRight, hid::kLeft, hid::kUp}));
    EXPECT_EQ(atSibling, (std::vector<quint32>{hid::kLeft}));
}

// Two routers are alive at once. The field is a child of middle, so the chain is field, middle,
// window. A duplicate name in the list would mean the second router dispatched the key again.
TEST_F(KeyRouterTest, ASecondRouterHandsNothingOutTwice) {
    // A text field gets its key back from the router, and a second router took that for a new key.
    KeyRouter second;
    auto* field = new QLineEdit(middle);
    field->show();
    listen(field, "field");
    // No scan code is given, so the usage comes from the Qt key.
    sendKey(field, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(names(), (std::vector<QString>{"field", "middle", "window"}));
}

// Auto-repeat presses, key releases and Keypad Enter (with or without a scan code) must all reach
// no listener. The Return press afterwards reaches button, middle and window, which makes exactly
// 3 entries, all kEnter.
TEST_F(KeyRouterTest, RepeatsKeyUpsAndKeypadEnterReachNoListener) {
    sendKey(button, QEvent::KeyPress, Qt::Key_Down, {}, 116, /*autoRepeat=*/true);
    sendKey(button, QEvent::KeyRelease, Qt::Key_Down, {}, 116);
    sendKey(button, QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, 104);
    sendKey(button, QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(heard.empty());
    sendKey(button, QEvent::KeyPress, Qt::Key_Return, {}, 36);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].second, hid::kEnter);
}

// Trace: the press at 100 is heard by three listeners (3 entries). The release and press at 600
// share a time stamp, so that press counts as a repeat and is dropped, and the pair at 640 is
// dropped likewise. The release at 700 has no press at the same stamp. The press at 760 is
// therefore a new press and adds 3 more entries, giving 6.
TEST_F(KeyRouterTest, XRepeatPairsAreRepeatsButASecondPressIsNot) {
    // X repeats a held key as key-up + key-down with one time stamp, not flagged as repeats.
    auto send = [&](QEvent::Type type, quint64 time) {
        QKeyEvent e(type, Qt::Key_Down, {}, 116, 0, 0);
        e.setTimestamp(time);
        QApplication::sendEvent(button, &e);
    };
    send(QEvent::KeyPress, 100);
    send(QEvent::KeyRelease, 600);
    send(QEvent::KeyPress, 600);
    send(QEvent::KeyRelease, 640);
    send(QEvent::KeyPress, 640);
    send(QEvent::KeyRelease, 700);
    EXPECT_EQ(heard.size(), 3u);
    send(QEvent::KeyPress, 760);
    EXPECT_EQ(heard.size(), 6u);
}

// The listener on second runs first, because second is innermost and focused. It deletes middle,
// which takes second, button and their listeners with it. The fixture put no named listener on
// second, so only the window's listener records the key.
TEST_F(KeyRouterTest, ListenerThatDeletesAnOuterWidgetStopsNothingElse) {
    // The inner listener closes the whole middle part; the window's listener still hears the key
    // and nothing touches the freed widgets.
    new KeyListener(second, [this](const KeyPress&) {
        delete middle;
        middle = nullptr;
    });
    second->setFocus();
    sendKey(second, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(names(), (std::vector<QString>{"window"}));
}

// pressKey sends a press and a release with no scan code. The router must take Tab, Backtab and
// Space before the button does, so focus stays on button and no click happens. The 9 entries are
// three presses times button, middle and window; the releases add nothing.
TEST_F(KeyRouterTest, TabDoesNotWalkTheFocusChainAndSpaceDoesNotClickAButton) {
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    pressKey(button, Qt::Key_Tab);
    pressKey(button, Qt::Key_Backtab, Qt::ShiftModifier);
    pressKey(button, Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(heard.size(), 9u);  // three keys, three listeners each
}

// Uses its own router and a single listener on the window. The list must not move its current row
// on Down, the line edit must still type and move its cursor, Down in the field must not scroll
// the area, and Tab must not move focus. The window's listener still hears every press in order:
// Down, the three typed characters, Left, Down and Tab.
TEST(KeyRouterWidgets, ListsAndScrollAreasIgnoreArrowsButTextFieldsType) {
    KeyRouter router;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QListView;
    QStringListModel model({"a", "b", "c"});
    list->setModel(&model);
    auto* area = new QScrollArea;
    auto* tall = new QWidget;
    // Content 3000 high makes the scroll area scrollable, so a stray scroll would change the
    // scroll bar's value.
    tall->setMinimumHeight(3000);
    auto* field = new QLineEdit(tall);
    area->setWidget(tall);
    layout->addWidget(list);
    layout->addWidget(area);
    std::vector<quint32> heard;
    new KeyListener(&window, [&](const KeyPress& p) { heard.push_back(p.usage); });
    showActive(window);

    list->setFocus();
    list->setCurrentIndex(model.index(0));
    pressKey(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 0) << "the list moved on its own";

    field->setFocus();
    QTest::keyClicks(field, "a b");
    EXPECT_EQ(field->text(), "a b");
    pressKey(field, Qt::Key_Left);
    // After typing "a b" the cursor is at 3; Left must bring it to 2.
    EXPECT_EQ(field->cursorPosition(), 2) << "the field lost its cursor keys";
    pressKey(field, Qt::Key_Down);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "the arrow went on to scroll the area";
    pressKey(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(heard, (std::vector<quint32>{hid::kDown, 0x70004, hid::kSpace, 0x70005, hid::kLeft,
                                           hid::kDown, hid::kTab}));
}

}  // namespace
}  // namespace vexaro::kit

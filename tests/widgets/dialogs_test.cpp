// Dialog and toast geometry in a 1280x720 window; the PIN prompt; the hooks the data layer uses.

#include "widgets_fixture.h"

#include "views/setting/widgets/pin_code_widget.h"
#include "shared/utils/screen_hooks.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"

#include <QLabel>
#include <QTest>

namespace vexaro {
namespace {

using DialogsTest = testing::WidgetWorld;

// Processes pending events first, so layout has placed the content before its geometry is read.
QRect contentGeometry(kit::Overlay* overlay) {
    QApplication::processEvents();
    return overlay->content()->geometry();
}

TEST_F(DialogsTest, ToastIsCentredAndWidthWide) {
    UtilRepository::showToast(window.get(), QStringLiteral("Copied MAC address"));
    ASSERT_NE(host()->currentToast(), nullptr);
    // A 300-wide toast in the 1280 window leaves (1280 - 300) / 2 = 490 on each side; the default
    // bottom padding puts its bottom 720 / 2 - 30 = 330 above the window's edge.
    const QRect r = host()->currentToast()->geometry();
    EXPECT_EQ(r.width(), 300);
    EXPECT_EQ(r.left(), 490);
    EXPECT_EQ(1280 - r.right() - 1, 490);
    EXPECT_EQ(720 - r.bottom() - 1, 720 / 2 - 30);  // default bottom padding

    // Here 50 is the bottom padding and 400 the width: (1280 - 400) / 2 = 440 on the left, and the
    // bottom sits 50 above the window's edge.
    UtilRepository::showToast(window.get(), QStringLiteral("Curent version"), 50, 400);
    const QRect low = host()->currentToast()->geometry();
    EXPECT_EQ(low.left(), 440);
    EXPECT_EQ(720 - low.bottom() - 1, 50);
    // Gone after its second.
    QPointer<QWidget> toast = host()->currentToast();
    // QPointer turns null once the toast is deleted, which happens after its time runs out.
    EXPECT_TRUE(testing::waitUntil([&] { return toast.isNull(); }));
}

TEST_F(DialogsTest, YesNoBoxGeometryAndOrderOfActions) {
    AppConstants::MODAL_COLOR = 0xFF223344;
    QStringList log;
    kit::Overlay* dialog = UtilRepository::showYesNoAlertDialog(
        window.get(),
        [&] { log << (topDialog() ? QStringLiteral("yes-open") : QStringLiteral("yes-closed")); },
        QStringLiteral("<b>Provider</b> text"), QStringLiteral("Reload"), 300,
        [&] {
            log << (topDialog() ? QStringLiteral("cancel-open") : QStringLiteral("cancel-closed"));
        });
    const QRect box = contentGeometry(dialog);
    // A 600 by 300 box centred horizontally starts at x = 340 and sits 40 below the top; the
    // sampled pixel is its centre.
    EXPECT_EQ(box, QRect((1280 - 600) / 2, 40, 600, 300));
    EXPECT_EQ(dialog->content()->grab().toImage().pixelColor(300, 150).rgba(), 0xFF223344u);
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("yesNoMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);  // markup from a portal shows as it is
    auto* yes = dialog->findChild<NormalBtn*>(QStringLiteral("yesButton"));
    auto* no = dialog->findChild<NormalBtn*>(QStringLiteral("noButton"));
    ASSERT_TRUE(yes && no);
    EXPECT_EQ(yes->size(), QSize(210, 50));
    EXPECT_EQ(yes->params().color, QColor(0xFF7000E1));
    EXPECT_EQ(no->x() - (yes->x() + yes->width()), 50);
    // The yes callback sees no top dialog, so the dialog closes before yes runs; the cancel case
    // below shows the opposite order, and its dialog is gone only after events are processed.
    yes->click();
    EXPECT_EQ(log, QStringList{QStringLiteral("yes-closed")});

    dialog = UtilRepository::showYesNoAlertDialog(
        window.get(), [&] { log << QStringLiteral("yes"); }, QStringLiteral("m"),
        QStringLiteral("t"), 300,
        [&] {
            log << (topDialog() ? QStringLiteral("cancel-open") : QStringLiteral("cancel-closed"));
        });
    dialog->findChild<NormalBtn*>(QStringLiteral("noButton"))->click();
    EXPECT_EQ(log.last(), QStringLiteral("cancel-open"));
    QApplication::processEvents();
    EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(DialogsTest, AlertBoxAtTopCentreWithTitleInCapitalsForThePin) {
    kit::Overlay* alert = UtilRepository::showAlertDialog(new QWidget, window.get(),
                                                          QStringLiteral("Title"), 350, 400);
    // The arguments give height 350 and width 400, so the box sits at (1280 - 400) / 2 = 440, 10
    // from the top.
    EXPECT_EQ(contentGeometry(alert), QRect(440, 10, 400, 350));
    alert->dismiss();
    QApplication::processEvents();

    // The lock prompt uses the same box as a plain alert.
    kit::Overlay* lock = util->showLockAlert(window.get(), [] {});
    EXPECT_EQ(contentGeometry(lock), QRect(440, 10, 400, 350));
    auto* title = lock->findChild<QLabel*>(QStringLiteral("alertTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("PARENTAL CONTROL"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST_F(DialogsTest, PinPromptAcceptsOnlyTheStoredPin) {
    world->store.storage->saveCoreData(QStringLiteral("lock-code"), QStringLiteral("2468"));
    int successes = 0;
    bool closedFirst = false;
    util->showLockAlert(window.get(), [&] {
        ++successes;
        closedFirst = topDialog() == nullptr;
    });
    auto* pin = topDialog()->findChild<PinCodeWidget*>();
    ASSERT_NE(pin, nullptr);
    EXPECT_FALSE(pin->wrongShown());
    // Covers a different code, one digit short, one digit too many and nothing; each shows the
    // wrong-PIN state and leaves the prompt open.
    for (const char* wrong : {"0000", "246", "24680", ""}) {
        SCOPED_TRACE(wrong);
        pin->submit(QString::fromLatin1(wrong));
        EXPECT_EQ(successes, 0);
        EXPECT_TRUE(pin->wrongShown());
        EXPECT_NE(topDialog(), nullptr);
    }
    pin->submit(QStringLiteral("2468"));
    EXPECT_EQ(successes, 1);
    // The prompt closes before the success callback runs.
    EXPECT_TRUE(closedFirst);
}

TEST_F(DialogsTest, ProgressDialogShowsTheSpinnerAndClosesOnABarrierClick) {
    kit::Overlay* busy = UtilRepository::showProgressing(window.get());
    ASSERT_NE(busy->findChild<LoadingWidget*>(), nullptr);
    EXPECT_EQ(contentGeometry(busy).size(), QSize(80, 80));
    // The click at (5, 5) falls on the overlay's barrier, outside the 80 by 80 content centred in
    // the window.
    QTest::mouseClick(busy, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(DialogsTest, HooksOfTheDataLayerOpenTheseDialogs) {
    // Routes the UiHooks calls below to dialogs on this window.
    util->installHooks(window.get());
    int yes = 0;
    UiHooks::instance().showYesNo(QStringLiteral("T"), QStringLiteral("M"), 250, [&] { ++yes; });
    ASSERT_NE(topDialog(), nullptr);
    topDialog()->findChild<NormalBtn*>(QStringLiteral("yesButton"))->click();
    EXPECT_EQ(yes, 1);
    UiHooks::instance().showProgressing();
    ASSERT_NE(topDialog(), nullptr);
    // The dialog is checked only after pending events run.
    UiHooks::instance().closeProgressing();
    QApplication::processEvents();
    EXPECT_EQ(topDialog(), nullptr);
    UiHooks::instance().showToast(QStringLiteral("hello"), 300, 50);
    EXPECT_NE(host()->currentToast(), nullptr);
    UiHooks::instance().clear();
}

}  // namespace
}  // namespace vexaro

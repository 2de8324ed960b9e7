// Shared buttons, inputs and small views: sizes, colours, hover and focus looks, keys.

#include "widgets_fixture.h"

#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/marquee_label.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/private_disk_cache.h"
#include "shared/widgets/small_views.h"
#include "shared/widgets/window_shell.h"

#include "loopback_http_server.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace vexaro {
namespace {

using testing::WidgetWorld;
// The highlight colour the buttons and check rows switch to on hover, selection, highlight or
// check; the tests compare it exactly.
const QColor kAmber(0xFFFFC107);

using FrameTest = WidgetWorld;

// Both flags off: no title bar is made, the content takes the whole frame from y 0, and since a
// bare QWidget paints nothing, the pixel two rows from the top shows the frame's own fill.
TEST_F(FrameTest, WithoutFlagsOnlyTheFillAndTheContentFromTheTopEdge) {
    auto* content = new QWidget;
    auto* frame = new BackgroundWidget(content, false, false, window.get());
    frame->setGeometry(window->rect());
    frame->show();
    // Lets the show and layout events run so the geometry read below is final.
    QApplication::processEvents();
    EXPECT_EQ(frame->titleBar(), nullptr);
    EXPECT_EQ(content->geometry(), frame->rect());
    const QImage image = frame->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2).rgba(), BackgroundWidget::kBackgroundColor);
}

// The title bar is one pixel narrower than the frame on each side and kTitleBarHeight high; the
// logo is scaled to leave at least 14 pixels of that height free.
TEST_F(FrameTest, TitleBarIsFiftyHighWithLogoNameAndButtons) {
    auto* content = new QWidget;
    auto* frame = new BackgroundWidget(content, true, true, window.get());
    frame->setGeometry(window->rect());
    frame->show();
    QApplication::processEvents();
    ASSERT_NE(frame->titleBar(), nullptr);
    EXPECT_EQ(frame->titleBar()->height(), WindowShell::kTitleBarHeight);
    EXPECT_GE(content->y(), WindowShell::kTitleBarHeight);
    EXPECT_EQ(frame->titleBar()->width() + 2, frame->width());  // 1-pixel border each side
    auto* name = frame->titleBar()->findChild<QLabel*>(QStringLiteral("titleName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Vexaro"));
    EXPECT_EQ(name->font().weight(), QFont::Bold);
    EXPECT_EQ(name->font().pixelSize(), 12);
    auto* logo = frame->titleBar()->findChild<QLabel*>(QStringLiteral("titleLogo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_LE(logo->pixmap().deviceIndependentSize().height(), WindowShell::kTitleBarHeight - 14);

    // Hiding the bar afterwards moves the content back up to the top edge.
    frame->setShowTitleBar(false);
    QApplication::processEvents();
    EXPECT_EQ(content->y(), 0);
}

// Each caption button keeps its own hover and press state: entering minimize does not clear close,
// and minimize returns to a fully transparent background only once the pointer has left and the
// press is released.
TEST_F(FrameTest, CaptionButtonColoursFollowThePointer) {
    WindowButtons buttons(window.get());
    buttons.show();
    CaptionButton* close = buttons.closeButton();
    CaptionButton* minimize = buttons.minimizeButton();
    EXPECT_EQ(close->currentBackground().alpha(), 0);
    enter(close);
    EXPECT_EQ(close->currentBackground(), QColor(0xFFF44336));
    EXPECT_EQ(close->currentIcon(), QColor(Qt::white));
    close->setDown(true);
    EXPECT_EQ(close->currentBackground(), QColor(0xFFFF5252));
    EXPECT_EQ(close->currentIcon(), QColor(240, 240, 240));
    enter(minimize);
    EXPECT_EQ(minimize->currentBackground(), QColor(0xFF2196F3));
    minimize->setDown(true);
    EXPECT_EQ(minimize->currentBackground(), QColor(0xFF448AFF));
    EXPECT_EQ(minimize->currentIcon(), QColor(Qt::white));
    leave(minimize);
    minimize->setDown(false);
    EXPECT_EQ(minimize->currentBackground().alpha(), 0);
}

// The press on the row arms both a click and a drag; ten moves of 20 px up drag the list by 200,
// the scroll value following the pointer pixel for pixel, and the release after that drag neither
// clicks nor leaves the row pressed.
TEST_F(FrameTest, ContentScrollsByMouseDragAndADragIsNoClick) {
    auto* area = new QScrollArea;
    auto* tall = new QWidget;
    tall->setFixedSize(400, 3000);
    auto* button = new NormalBtn({.text = QStringLiteral("Row"), .width = 200}, tall);
    button->move(10, 100);
    area->setWidget(tall);
    auto* frame = new BackgroundWidget(area, false, false, window.get());
    frame->setGeometry(window->rect());
    frame->show();
    QApplication::processEvents();
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QWidget* viewport = area->viewport();
    // Pressed on the row, dragged up by 200: the list moves and the row is not activated.
    const QPoint start = button->mapTo(viewport, QPoint(20, 20));
    const QPoint startGlobal = viewport->mapToGlobal(start);
    // Events go to the pressed row, as the pointer grab sends them.
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button_,
                    Qt::MouseButtons held) {
        // The local position is recomputed from the global one on every event because the row
        // itself moves as the content scrolls under the pointer.
        QMouseEvent e(type, QPointF(button->mapFromGlobal(global)), QPointF(global), button_, held,
                      Qt::NoModifier);
        QApplication::sendEvent(button, &e);
    };
    send(QEvent::MouseButtonPress, startGlobal, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(button->isDown());
    for (int dy = 20; dy <= 200; dy += 20)
        send(QEvent::MouseMove, startGlobal - QPoint(0, dy), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, startGlobal - QPoint(0, 200), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(area->verticalScrollBar()->value(), 200);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(button->isDown());
    // A plain click still clicks.
    QTest::mouseClick(button, Qt::LeftButton);
    // A plain click after the drag still counts, so no drag state lingers into the next press.
    EXPECT_EQ(clicks.count(), 1);
}

using ButtonsTest = WidgetWorld;

// The extension test ignores case and needs a dot: a name that is just "svg" is no SVG file.
TEST_F(ButtonsTest, SvgTestIgnoresLetterCase) {
    EXPECT_TRUE(Assets::isSvgFile(QStringLiteral("setting.svg")));
    EXPECT_TRUE(Assets::isSvgFile(QStringLiteral("SETTING.SVG")));
    EXPECT_FALSE(Assets::isSvgFile(QStringLiteral("logo.png")));
    EXPECT_FALSE(Assets::isSvgFile(QStringLiteral("svg")));
    // Both kinds are built in and draw as silhouettes of the asked colour.
    for (const char* name :
         {"setting.svg", "icon_live.png", "logo.png", "default.png", "background.png"}) {
        SCOPED_TRACE(name);
        // Each asset, vector or bitmap, is drawn 40 wide as a one-colour silhouette.
        const QPixmap pm = Assets::silhouette(QString::fromLatin1(name), 40, kAmber);
        ASSERT_FALSE(pm.isNull());
        EXPECT_EQ(pm.width(), 40);
        // The most opaque pixel carries the asked colour.
        const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        QColor best(Qt::transparent);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).alpha() > best.alpha())
                    best = img.pixelColor(x, y);
        EXPECT_GT(best.alpha(), 100);
        EXPECT_NEAR(best.red(), kAmber.red(), 3);
        EXPECT_NEAR(best.green(), kAmber.green(), 3);
        EXPECT_NEAR(best.blue(), kAmber.blue(), 3);
    }
}

// A 200 by 40 request yields a 210 by 50 widget; without text the gap views stay 10 wide and sit
// centred, the two sides differing by at most one pixel.
TEST_F(ButtonsTest, NormalBtnSizesGapsAndHoverLook) {
    NormalBtn::Params p;
    p.text = QString();
    p.width = 200;
    p.height = 40;
    NormalBtn empty(p, window.get());
    EXPECT_EQ(empty.size(), QSize(210, 50));
    ASSERT_NE(empty.leftGapView(), nullptr);
    ASSERT_NE(empty.rightGapView(), nullptr);
    empty.show();
    QApplication::processEvents();
    // Centred as a whole: equal room on both sides.
    const int leftRoom = empty.leftGapView()->x();
    const int rightRoom =
        empty.width() - (empty.rightGapView()->x() + empty.rightGapView()->width());
    EXPECT_NEAR(leftRoom, rightRoom, 1);
    EXPECT_EQ(empty.leftGapView()->width(), 10);

    p.text = QStringLiteral("OK");
    p.leftGap = 14;
    p.rightGap = 6;
    p.borderColor = Qt::transparent;
    // With text, explicit left and right gaps replace the default 10 and the border starts
    // transparent.
    NormalBtn labelled(p, window.get());
    labelled.show();
    QApplication::processEvents();
    // The keyboard focus looks like the pointer; start with neither.
    empty.clearFocus();
    labelled.clearFocus();
    leave(&labelled);
    EXPECT_EQ(labelled.leftGapView()->width(), 14);
    EXPECT_EQ(labelled.rightGapView()->width(), 6);
    EXPECT_EQ(labelled.currentTextColor(), QColor(Qt::white));
    EXPECT_EQ(labelled.currentBorderColor(), QColor(Qt::transparent));
    // Hover turns the text amber and the border white, both in the button's own state and in the
    // label view it styles.
    enter(&labelled);
    EXPECT_EQ(labelled.currentTextColor(), kAmber);
    EXPECT_EQ(labelled.currentBorderColor(), QColor(Qt::white));
    EXPECT_EQ(labelled.labelView()->textStyle().color(), kAmber);
    leave(&labelled);
    EXPECT_EQ(labelled.labelView()->textStyle().color(), QColor(Qt::white));
    EXPECT_EQ(labelled.labelView()->textStyle().font().pixelSize(), 15);  // titleMedium at 15
    // "OK" fits, so the label does not run as a marquee.
    EXPECT_FALSE(labelled.labelView()->isScrolling());

    QSignalSpy taps(&labelled, &QAbstractButton::clicked);
    labelled.setFocus();
    // Return on the focused button emits clicked once.
    QTest::keyClick(&labelled, Qt::Key_Return);
    EXPECT_EQ(taps.count(), 1);
}

// At 80 px the text is too wide, so scrolling starts on show. The clock starts before show, so its
// elapsed time is an upper bound, and the offset may not exceed 50 px per second of it plus one
// pixel.
TEST_F(ButtonsTest, MarqueeScrollsOnlyWhenTooWide) {
    MarqueeLabel label(QStringLiteral("A label that is far too long for its little space"),
                       AppFonts::textDarkTheme().bodyLarge, window.get());
    label.resize(80, 30);
    QElapsedTimer clock;
    clock.start();
    label.show();
    QApplication::processEvents();
    EXPECT_TRUE(label.isScrolling());
    // 50 px per second: it moves, and never faster than that.
    ASSERT_TRUE(testing::waitUntil([&] { return label.offset() > 5; }));
    EXPECT_LE(label.offset(), 50.0 * double(clock.elapsed()) / 1000 + 1);
    // It repaints only when the text has moved by a pixel, never more often.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    label.installEventFilter(&counter);
    const qreal from = label.offset();
    ASSERT_TRUE(
        testing::waitUntil([&] { return label.offset() > from + 20 || label.offset() < from; }));
    // If the offset dropped below the start it has restarted, and the distance is then taken as
    // 21, just past the 20 px the wait asked for.
    const qreal moved = label.offset() > from ? label.offset() - from : 21;
    // At most one repaint per device pixel moved, plus a slack of 3; devicePixelRatioF turns the
    // logical distance into device pixels.
    EXPECT_LE(counter.paints, int(moved * label.devicePixelRatioF()) + 3);
    // Wide enough for its text it stands still; hidden it does not tick.
    label.resize(label.textWidth() + 10, 30);
    EXPECT_FALSE(label.isScrolling());
    label.resize(80, 30);
    EXPECT_TRUE(label.isScrolling());
    label.hide();
    EXPECT_FALSE(label.isScrolling());
    label.show();
    label.setText(QStringLiteral("Hi"));
    EXPECT_FALSE(label.isScrolling());
    EXPECT_EQ(label.offset(), 0);
}

// A 200 by 150 tile comes out 210 by 160. Selecting it grows the icon from 60 to 65 and turns the
// frame from the given border colour to amber.
TEST_F(ButtonsTest, IconBtnSelectionAndLayout) {
    IconBtn::Params p;
    p.icon = QStringLiteral("icon_live.png");
    p.width = 200;
    p.height = 150;
    p.iconSize = 60;
    p.outerPadding = 10;
    p.borderColor = QColor(255, 255, 255, 77);
    p.labelStyle = AppFonts::textDarkTheme().bodyLarge;
    p.axis = Qt::Horizontal;
    IconBtn tile(p, window.get());
    EXPECT_EQ(tile.size(), QSize(210, 160));
    EXPECT_TRUE(tile.labelView()->isHidden());  // empty label: the icon alone
    EXPECT_EQ(tile.iconRect().width(), 60);
    EXPECT_EQ(tile.frameColor(), QColor(255, 255, 255, 77));
    tile.setSelected(true);
    EXPECT_EQ(tile.iconRect().width(), 65);
    EXPECT_EQ(tile.frameColor(), kAmber);

    p.axis = Qt::Vertical;
    p.label = QStringLiteral("Live TV");
    IconBtn vertical(p, window.get());
    // In the vertical layout the label starts 10 px below the icon's bottom edge.
    EXPECT_EQ(vertical.labelView()->y(), int(vertical.iconRect().bottom() + 10));
    QSignalSpy hover(&vertical, &TapButton::hoverChanged);
    enter(&vertical);
    leave(&vertical);
    // One hoverChanged per transition, carrying true on enter and false on leave.
    ASSERT_EQ(hover.count(), 2);
    EXPECT_TRUE(hover.at(0).at(0).toBool());
    EXPECT_FALSE(hover.at(1).at(0).toBool());

    // Size changes animate over 100 ms.
    vertical.setTileSize(300, 150);
    // The width is unchanged right after the call and reaches 310 only as the animation runs.
    EXPECT_EQ(vertical.width(), 210);
    EXPECT_TRUE(testing::waitUntil([&] { return vertical.width() == 310; }));
}

// The mean column of the near-white pixels a widget draws on black: its icon or check box.
static qreal brightCentre(QWidget& widget) {
    // Rendering with DrawChildren includes the child label; a widget with no pixel above gray 200
    // gives -1.
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    qreal sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 200) {
                sum += x;
                ++count;
            }
    return count ? sum / count : -1;
}

// A row that leads with an icon or ends with a check box is laid out mirrored in a right-to-left
// window: icon on the right, the label to its left; the check box on the left.
TEST_F(ButtonsTest, RowsAreMirroredRightToLeft) {
    IconBtn::Params p;
    p.icon = QStringLiteral("icon_live.png");
    p.label = QStringLiteral("Live TV");
    p.width = 300;
    p.height = 80;
    p.iconSize = 40;
    // Padding of 20 on the left and 10 on the right: the left-to-right icon starts at x 20 and the
    // right-to-left one is its mirror, at 300 - icon.right().
    p.padding = QMargins(20, 0, 10, 0);
    p.labelStyle = AppFonts::textDarkTheme().bodyLarge;
    p.axis = Qt::Horizontal;
    IconBtn ltr(p, window.get());
    IconBtn rtl(p, window.get());
    rtl.setLayoutDirection(Qt::RightToLeft);
    ltr.resize(300, 80);
    rtl.resize(300, 80);
    const QRectF icon = ltr.iconRect();
    EXPECT_EQ(icon.left(), 20);
    EXPECT_EQ(rtl.iconRect(), QRectF(300 - icon.right(), icon.top(), icon.width(), icon.height()));
    const QRect label = ltr.labelView()->geometry();
    EXPECT_GE(label.left(), icon.right());
    // QRect::right() is left + width - 1, hence the extra -1 when mirroring the label's integer
    // geometry; the floating icon rect needs none.
    EXPECT_EQ(rtl.labelView()->geometry(),
              QRect(300 - label.right() - 1, label.top(), label.width(), label.height()));
    EXPECT_LE(rtl.labelView()->geometry().right(), rtl.iconRect().left());
    // The widgets are 300 wide, so a mean above 150 puts the bright pixels in the right half.
    EXPECT_GT(brightCentre(rtl), 150) << "the icon is drawn where it is placed";
    EXPECT_LT(brightCentre(ltr), 150);

    CheckItem checkLtr(QString(), true, window.get());
    CheckItem checkRtl(QString(), true, window.get());
    checkRtl.setLayoutDirection(Qt::RightToLeft);
    for (CheckItem* c : {&checkLtr, &checkRtl}) {
        c->resize(400, 56);
        c->setLabel(QStringLiteral("Sport"));
    }
    // The label starts 25 px from the leading edge, which in right-to-left is the right one: its
    // right() is 400 - 25 - 1.
    EXPECT_EQ(checkLtr.labelView()->x(), 25);
    EXPECT_EQ(checkRtl.labelView()->geometry().right(), 400 - 25 - 1);
    // Labels are emptied so only the check box stays bright: in 400 px, above 300 is the right end
    // and below 100 the left.
    checkLtr.setLabel(QString());
    checkRtl.setLabel(QString());
    EXPECT_GT(brightCentre(checkLtr), 300);
    EXPECT_LT(brightCentre(checkRtl), 100) << "the box on the left";
}

TEST_F(ButtonsTest, IconBtn1AndBackBtnHighlight) {
    // At 40 px the dot sits at (24, 4), 12 across, near the top-right corner; highlighting turns
    // the icon amber.
    IconBtn1 bare(QStringLiteral("icon_reload.png"), 40, false, true, window.get());
    EXPECT_EQ(bare.size(), QSize(40, 40));
    EXPECT_EQ(bare.iconColor(), QColor(Qt::white));
    EXPECT_EQ(bare.dotRect(), QRectF(24, 4, 12, 12));
    bare.setHighlighted(true);
    EXPECT_EQ(bare.iconColor(), kAmber);

    BackBtn back(QStringLiteral("Back"), window.get());
    EXPECT_EQ(back.iconColor(), QColor(Qt::white));
    // BackBtn takes amber on hover and returns to white on leave; a click emits clicked once.
    enter(&back);
    EXPECT_EQ(back.iconColor(), kAmber);
    leave(&back);
    EXPECT_EQ(back.iconColor(), QColor(Qt::white));
    QSignalSpy pressed(&back, &QAbstractButton::clicked);
    QTest::mouseClick(&back, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
}

TEST_F(ButtonsTest, CheckItemLabelColourFollowsChecked) {
    // Rows are 56 high; a checked row's label is amber and unchecking turns it white.
    CheckItem item(QStringLiteral("English"), true, window.get());
    EXPECT_EQ(item.height(), 56);
    EXPECT_EQ(item.labelView()->textStyle().color(), kAmber);
    item.setCheckedMark(false);
    EXPECT_EQ(item.labelView()->textStyle().color(), QColor(Qt::white));
    QSignalSpy taps(&item, &QAbstractButton::clicked);
    QTest::mouseClick(&item, Qt::LeftButton);
    EXPECT_EQ(taps.count(), 1);
}

using InputsTest = WidgetWorld;

TEST_F(InputsTest, LockInputLimitsAndSubmit) {
    // The field is 50 high with a four-star placeholder and hidden echo; marking it invalid gives
    // the border the error colour, and a false first argument gives a different fill.
    LockInputWidget pin(true, true, window.get());
    pin.show();
    EXPECT_EQ(pin.height(), 50);
    EXPECT_EQ(pin.fillColor(), QColor(0, 0, 0, 138));
    EXPECT_EQ(pin.borderColor(), QColor(Qt::white));
    pin.setValid(false);
    EXPECT_EQ(pin.borderColor(), QColor(0xFFF44336));
    EXPECT_EQ(LockInputWidget(false, true).fillColor(), QColor(255, 255, 255, 26));
    EXPECT_EQ(pin.lineEdit()->placeholderText(), QStringLiteral("****"));
    EXPECT_EQ(pin.lineEdit()->echoMode(), QLineEdit::Password);

    QSignalSpy submitted(&pin, &LockInputWidget::submitted);
    pin.lineEdit()->setFocus();
    // Five digits are typed and the fifth is refused; Return then emits submitted with the text
    // and takes focus off the field.
    QTest::keyClicks(pin.lineEdit(), QStringLiteral("12345"));
    EXPECT_EQ(pin.lineEdit()->text(), QStringLiteral("1234"));  // the fifth is refused
    QTest::keyClick(pin.lineEdit(), Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(0).toString(), QStringLiteral("1234"));
    EXPECT_FALSE(pin.lineEdit()->hasFocus());

    // No filter: fewer characters and non-digits go through as typed.
    pin.lineEdit()->clear();
    pin.lineEdit()->setFocus();
    QTest::keyClicks(pin.lineEdit(), QStringLiteral("a1"));
    QTest::keyClick(pin.lineEdit(), Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 2);
    EXPECT_EQ(submitted.at(1).at(0).toString(), QStringLiteral("a1"));
}

TEST_F(InputsTest, NormalInputReportsChangesAndDropsFocusOnEnter) {
    NormalInputWidget input(QStringLiteral("Playlist name"), QStringLiteral("My list"), 10, true,
                            40, window.get());
    input.show();
    EXPECT_EQ(input.borderColor(), QColor(Qt::transparent));
    input.setValid(false);
    EXPECT_EQ(input.borderColor(), QColor(0xFFF44336));
    EXPECT_EQ(input.lineEdit()->placeholderText(), QStringLiteral("My list"));
    // The placeholder colour is compared as a raw ARGB value.
    EXPECT_EQ(input.lineEdit()->palette().color(QPalette::PlaceholderText).rgba(), 0x89FFFFFFu);
    QSignalSpy changed(&input, &NormalInputWidget::textChanged);
    input.lineEdit()->setFocus();
    QTest::keyClicks(input.lineEdit(), QStringLiteral("ab"));
    // textChanged fires once per typed character, and Return drops focus as in the lock field.
    EXPECT_EQ(changed.count(), 2);
    QTest::keyClick(input.lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(input.lineEdit()->hasFocus());
}

TEST_F(InputsTest, CopyTextCopiesAndToastsUnlessSilent) {
    CopyTextWidget mac(QStringLiteral("00:1A:2B:3C:4D:5E"), QStringLiteral("Copied MAC address"),
                       10, AppFonts::textDarkTheme().bodyLarge, window.get());
    mac.show();
    // Clicking the copy button puts the text on the clipboard; with a message, a toast appears on
    // the window's overlay host.
    mac.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("00:1A:2B:3C:4D:5E"));
    ASSERT_NE(host(), nullptr);
    ASSERT_NE(host()->currentToast(), nullptr);

    // The first toast is deleted so the check below sees whether the silent widget, given an empty
    // message, shows a new one.
    delete host()->currentToast();
    CopyTextWidget silent(QStringLiteral("key-123"), QString(), 0,
                          AppFonts::textDarkTheme().bodyLarge, window.get());
    silent.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("key-123"));
    EXPECT_EQ(host()->currentToast(), nullptr);
}

using SmallViewsTest = WidgetWorld;

TEST_F(SmallViewsTest, ClockFormatsAndFollowsTheSetting) {
    const QDateTime nineOhFive(QDate(2024, 3, 5), QTime(9, 5));
    TimeCounter small(false, window.get());
    // setClock fixes the time the counter reads, so its texts do not depend on the real clock; the
    // small counter shows no date.
    small.setClock([&] { return nineOhFive; });
    EXPECT_EQ(small.timeText(), QStringLiteral("09:05 AM"));
    EXPECT_EQ(small.dateText(), QString());
    world->store.storage->saveCoreData(QStringLiteral("time-format"), QStringLiteral("24-hour"));
    small.refresh();  // what the next 10-second tick does
    EXPECT_EQ(small.timeText(), QStringLiteral("09:05"));

    // An unknown code gives the English date.
    AppConstants::LANGUAGE_CODE = QStringLiteral("qq");
    TimeCounter large(true, window.get());
    large.setClock([&] { return nineOhFive; });
    EXPECT_EQ(large.dateText(), QStringLiteral("Tuesday, Mar 5, 2024"));
    // A new language shows at once, without waiting for the next tick.
    AppConstants::LANGUAGE_CODE = QStringLiteral("fr");
    localization.setLanguageCode(QStringLiteral("fr"));
    EXPECT_EQ(large.dateText(), QStringLiteral("mardi, mars 5, 2024"));
    // Arabic: the time in the date's Arabic-Indic digits, with the Arabic word for the morning.
    world->store.storage->saveCoreData(QStringLiteral("time-format"), QString());
    // Clearing the stored format brings back the 12-hour clock.
    AppConstants::LANGUAGE_CODE = QStringLiteral("ar");
    localization.setLanguageCode(QStringLiteral("ar"));
    EXPECT_EQ(large.timeText(), QStringLiteral("\u0660\u0669:\u0660\u0665 \u0635"));
    EXPECT_TRUE(large.dateText().contains(QStringLiteral("\u0662\u0660\u0662\u0664")))
        << large.dateText().toStdString();
    large.setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(22, 58)); });
    // 22:58 shows as 10:58 on the 12-hour clock, with the other letter for the evening half.
    EXPECT_EQ(large.timeText(), QStringLiteral("\u0661\u0660:\u0665\u0668 \u0645"));
    localization.setLanguageCode(QStringLiteral("en"));
    // The language values are process-wide, so they are reset for the tests that follow.
    AppConstants::LANGUAGE_CODE.clear();
}

TEST_F(SmallViewsTest, LogoUsesTheLocalPictureWithoutOrOnFailureOfThePortalLogo) {
    AppConstants::LOGO_URL.clear();
    // With LOGO_URL empty no request is made and the local picture is 60 square.
    LogoWidget local(std::nullopt, 60.0, false, window.get());
    EXPECT_FALSE(local.requestedPortalLogo());
    EXPECT_EQ(local.pictureSize().height(), 60);
    EXPECT_EQ(local.pictureSize().width(), 60);

    // A port nobody listens on: the request fails and the local logo stays, same size.
    AppConstants::LOGO_URL = QStringLiteral("http://127.0.0.1:1/logo.png");
    LogoWidget failing(120.0, std::nullopt, false, window.get());
    QSignalSpy finished(&failing, &LogoWidget::portalLogoFinished);
    EXPECT_TRUE(failing.requestedPortalLogo());
    ASSERT_TRUE(testing::waitUntil([&] { return finished.count() == 1; }));
    // The finished signal carries false for the failed fetch.
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_FALSE(failing.showsPortalLogo());
    EXPECT_EQ(failing.pictureSize(), QSize(120, 120));

    // With the third argument true no request is made even though LOGO_URL is still set.
    LogoWidget localOnly(std::nullopt, std::nullopt, true, window.get());
    EXPECT_FALSE(localOnly.requestedPortalLogo());
    // LOGO_URL is global and cleared for later tests.
    AppConstants::LOGO_URL.clear();
}

// The logo address comes from the portal: only http(s) is fetched, and only up to the size cap.
TEST_F(SmallViewsTest, PortalLogoIsFetchedOnlyOverTheWebAndUpToItsCap) {
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    QTemporaryDir dir;
    const QString localPng = dir.filePath(QStringLiteral("logo.png"));
    QFile file(localPng);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();

    loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route(QStringLiteral("/logo.png"), [&](const loopback::HttpRequest&) {
        return loopback::HttpResponse::text(png, "image/png");
    });
    // A valid picture padded past the cap: it decodes when taken whole.
    server.route(QStringLiteral("/huge.png"), [&](const loopback::HttpRequest&) {
        // The kMaxBytes zero bytes put the body past the cap while the PNG at its start would
        // still decode.
        return loopback::HttpResponse::text(png + QByteArray(LogoWidget::kMaxBytes, '\0'),
                                            "image/png");
    });

    // A local file, a resource path, a data URL, an ftp address and an http URL with no host are
    // all refused without a request.
    for (const QString& url :
         {QUrl::fromLocalFile(localPng).toString(), QStringLiteral("qrc:/images/logo.png"),
          QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()),
          QStringLiteral("ftp://127.0.0.1:1/logo.png"), QStringLiteral("http:///logo.png")}) {
        SCOPED_TRACE(url.left(60).toStdString());
        AppConstants::LOGO_URL = url;
        LogoWidget logo(std::nullopt, 60.0, false, window.get());
        EXPECT_FALSE(logo.requestedPortalLogo());
        EXPECT_FALSE(logo.showsPortalLogo());
    }

    const struct {
        const char* path;
        bool shown;
    } fetched[] = {{"/logo.png", true}, {"/huge.png", false}};
    for (const auto& c : fetched) {
        SCOPED_TRACE(c.path);
        AppConstants::LOGO_URL = server.url(QString::fromLatin1(c.path)).toString();
        LogoWidget logo(std::nullopt, 60.0, false, window.get());
        QSignalSpy finished(&logo, &LogoWidget::portalLogoFinished);
        EXPECT_TRUE(logo.requestedPortalLogo());
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(logo.showsPortalLogo(), c.shown);
        // The fetched picture is 40 by 20, so at 60 high it is shown 120 wide; the refused one
        // leaves the 60-square local logo.
        EXPECT_EQ(logo.pictureSize(), c.shown ? QSize(120, 60) : QSize(60, 60));
    }
    AppConstants::LOGO_URL.clear();
}

// The picture cache is private: 0700 folders, 0600 files (also those an older run left), and
// no address in clear in any name or content; a cached picture is still found by its address.
TEST_F(SmallViewsTest, PictureCacheIsPrivateAndKeepsNoAddress) {
    loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route(QStringLiteral("/secret-logo.png"), [](const loopback::HttpRequest&) {
        return loopback::HttpResponse::text("picture-bytes", "image/png")
            .withHeader("Cache-Control", "max-age=3600");
    });
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("pictures"));
    // An entry laid out as an older cache would leave it, made before the cache object exists.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/data8/3")));
    QFile old(folder + QStringLiteral("/data8/3/old.d"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // Opens the top folder to group and others (rwx for the user, rx for group and others), so the
    // cache must narrow permissions it finds and not only those it creates.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));

    QNetworkAccessManager network;
    auto* cache = new PrivateDiskCache(folder, &network);
    network.setCache(cache);
    const QUrl url = server.url(QStringLiteral("/secret-logo.png"));
    for (int round = 0; round < 2; ++round) {
        QNetworkRequest request(url);
        // PreferCache together with the response's max-age lets the second round come from disk,
        // as SourceIsFromCacheAttribute confirms.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::PreferCache);
        QNetworkReply* reply = network.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(reply->readAll(), "picture-bytes");
        EXPECT_EQ(reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool(),
                  round == 1);
        reply->deleteLater();
    }
    EXPECT_EQ(server.requestCount(), 1);  // the second came from the disk

    int files = 0;
    // Hidden entries and all subfolders are walked; the top folder is added by hand because the
    // iterator does not list its own root.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QList<QString> entries{folder};
    while (it.hasNext())
        entries << it.next();
    for (const QString& path : entries) {
        SCOPED_TRACE(path.toStdString());
        const QFileInfo info(path);
        const auto group = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
        const auto other = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // No group or other bit on any folder or file.
        EXPECT_FALSE(info.permissions() & (group | other));
        EXPECT_FALSE(path.contains(QStringLiteral("secret")));
        if (info.isFile()) {
            ++files;
            EXPECT_FALSE(info.permissions() & QFileDevice::ExeOwner);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray content = f.readAll();
            EXPECT_FALSE(content.contains("secret-logo")) << content.left(200).toStdString();
            // The address may appear neither in plain text nor as hex of its UTF-8 bytes.
            EXPECT_FALSE(content.contains(QString(QStringLiteral("secret-logo")).toUtf8().toHex()));
        }
    }
    EXPECT_GE(files, 2);  // the old file and the new entry
}

TEST_F(SmallViewsTest, PlaceholderPicksDefaultAssetOrLogo) {
    ContentDefaultImage::Params p;
    p.useDefault = true;
    p.image = QStringLiteral("icon_movie.png");
    // useDefault wins over a given image and shows default.png; without it the image itself is
    // shown, and without an image no asset is named and a logo widget is used.
    EXPECT_EQ(ContentDefaultImage(p).shownAsset(), QStringLiteral("default.png"));
    p.useDefault = false;
    EXPECT_EQ(ContentDefaultImage(p).shownAsset(), QStringLiteral("icon_movie.png"));
    p.image.reset();
    ContentDefaultImage logo(p);
    EXPECT_EQ(logo.shownAsset(), QString());
    EXPECT_NE(logo.logo(), nullptr);
}

TEST_F(SmallViewsTest, SpinnerIsEightyAcrossAndRunsWhileShown) {
    LoadingWidget spinner(40, window.get());
    // A size argument of 40 gives an 80 by 80 size hint; the spinner turns only while shown.
    EXPECT_EQ(spinner.sizeHint(), QSize(80, 80));
    spinner.show();
    EXPECT_TRUE(spinner.spinning());
    spinner.hide();
    EXPECT_FALSE(spinner.spinning());
}

}  // namespace
}  // namespace vexaro

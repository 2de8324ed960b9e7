/*
 * Tests the subtitle track picker and the live mark widget. The fixture builds a SetSubtitleWidget
 * at 390×200 and shows it; its callback stores the last reported index in reported and counts
 * calls in reports. Tests click rows directly, or click the buttons found by the object names
 * "yes" and "cancel". They then check the ticked index, the reported value and closeRequested. The
 * live mark test grabs the widget at its size hint and samples single pixels.
 */
#include "l10n/localization_service.h"
#include "support/test_support.h"
#include "views/widgets/player_status/live_mark_widget.h"
#include "views/widgets/player_status/set_subtitle_widget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace vexaro;
using media::Track;
using vexaro::testing::spin;
using vexaro::testing::waitUntil;

namespace {

// Sets only id, title and language, leaving every other field at Track's defaults. These three
// fields are all the Labels rows need: "no" and "auto" ids, a title, a language, or none of them.
Track track(const QString& id, const QString& title = {}, const QString& language = {}) {
    Track t;
    t.id = id;
    t.title = title;
    t.language = language;
    return t;
}

class TrackPickerTest : public ::testing::Test {
protected:
    LocalizationService l10n;
    std::optional<int> reported;
    int reports = 0;
    // Waits for exposure so that clicks and scroll positions are real. It uses EXPECT, not ASSERT,
    // because gtest's ASSERT macros only work in functions returning void.
    std::unique_ptr<SetSubtitleWidget> picker(QList<Track> tracks, int selected) {
        auto w = std::make_unique<SetSubtitleWidget>(std::move(tracks), selected, [this](int i) {
            reported = i;
            ++reports;
        });
        w->resize(390, 200);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // Buttons are looked up by object name, so these tests depend on the widget naming them "yes"
    // and "cancel".
    void click(SetSubtitleWidget& w, const char* button) {
        QTest::mouseClick(w.findChild<QAbstractButton*>(button), Qt::LeftButton);
    }
};

// A title wins over a language; with neither, and an id other than "no" or "auto", the label is
// "Unknown".
TEST_F(TrackPickerTest, Labels) {
    struct Row {
        Track track;
        const char* label;
    } rows[] = {
        {track("no"), "Off"},
        {track("auto"), "Auto"},
        {track("3"), "Unknown"},
        {track("4", {}, "fra"), "fra"},
        {track("5", "Director", "eng"), "Director"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(SetSubtitleWidget::trackLabel(r.track, l10n.current()), r.label);
    }
}

// The list holds "auto", "no" and seven numbered tracks, so index 8 is "Track 7", the last row.
// The first wait asserts that any scrolling happens. The second wait is not asserted, so that the
// EXPECT below prints the actual offset if row 5's top is never reached.
TEST_F(TrackPickerTest, NineTracksOpenScrolledToTheCurrentOne) {
    QList<Track> tracks{track("auto"), track("no")};
    for (int i = 1; i <= 7; ++i)
        tracks.append(track(QString::number(i), QString("Track %1").arg(i)));
    auto w = picker(tracks, 8);
    EXPECT_EQ(w->tickedIndex(), 8);
    // Row 5 becomes the first visible one.
    ASSERT_TRUE(waitUntil([&] { return w->list()->verticalScrollBar()->value() > 0; }, 2s));
    waitUntil([&] { return w->list()->verticalScrollBar()->value() == w->row(5)->y(); });
    EXPECT_EQ(w->list()->verticalScrollBar()->value(), w->row(5)->y());
}

// Accepting without touching a row reports exactly the index the picker was opened with and
// requests one close.
TEST_F(TrackPickerTest, YesWithoutTouchingReportsTheGivenIndex) {
    auto w = picker({track("auto"), track("no"), track("1", "English")}, 2);
    QSignalSpy closing(w.get(), &SetSubtitleWidget::closeRequested);
    click(*w, "yes");
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(closing.count(), 1);
}

// Ticking row 3 and then cancelling must not call the callback. A fresh picker opened at 2 with
// row 1 ticked then reports 1 on "yes".
TEST_F(TrackPickerTest, TickThenYesReportsTheTickedRowAndCancelReportsNothing) {
    auto w = picker({track("auto"), track("no"), track("1", "English"), track("2", "Francais")}, 2);
    QTest::mouseClick(w->row(3), Qt::LeftButton);
    EXPECT_EQ(w->tickedIndex(), 3);
    click(*w, "cancel");
    EXPECT_EQ(reports, 0);

    auto again =
        picker({track("auto"), track("no"), track("1", "English"), track("2", "Francais")}, 2);
    QTest::mouseClick(again->row(1), Qt::LeftButton);
    click(*again, "yes");
    EXPECT_EQ(reported, 1);
}

// With -1, no row matches the current track; accepting still passes -1 through unchanged.
TEST_F(TrackPickerTest, YesWithTheCurrentTrackMissingReportsMinusOne) {
    auto w = picker({track("auto"), track("no")}, -1);
    click(*w, "yes");
    EXPECT_EQ(reported, -1);
}

// A pixel 2 px from the right edge lies in the 5 px margin and must differ from the box colour. A
// pixel 7 px in lies inside the box and must match it.
TEST(LiveMark, KeepsItsMarginOnTheRight) {
    LiveMarkWidget mark;
    const QSize hint = mark.sizeHint();
    mark.resize(hint);
    const QImage shot = mark.grab().toImage();
    // Red box, then 5 px of margin at the right.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 1).red(), 0xF4);
    EXPECT_NE(shot.pixelColor(shot.width() - 2, shot.height() / 2), QColor(0xF4, 0x43, 0x36));
    EXPECT_EQ(shot.pixelColor(shot.width() - 7, shot.height() / 2), QColor(0xF4, 0x43, 0x36));
}

}  // namespace

/*
 * Checks process-wide app values and the after-layout hook: the user-agent texts start at their
 * default and lose control characters on each assignment, and AfterLayoutMixin calls
 * afterFirstLayout once after the widget is first drawn, never after it is deleted. The user-agent
 * test writes shared statics, so it puts both back to the default text at its end.
 */
#include "shared/extensions/after_layout_mixin.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/contents_type.h"
#include "support/test_support.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace vexaro {
namespace {

// Fixes the stored integers of two ContentsType members, so moving a member within the enum fails
// here.
TEST(AppConstantsTest, ValuesAtStart) {
    EXPECT_EQ(AppConstants::USER_AGENT.value(), "Vexaro");
    EXPECT_EQ(AppConstants::USER_AGENT_DEFAULT.value(), "Vexaro");
    EXPECT_EQ(AppConstants::MODAL_COLOR, 0xFF161C24u);
    EXPECT_EQ(static_cast<int>(ContentsType::file), 7);
    EXPECT_EQ(static_cast<int>(ContentsType::none), 5);
}

// A user agent from the portal or the settings dialog goes into a request header; a CR/LF in it
// would have started a header line of its own.
TEST(AppConstantsTest, UserAgentLosesControlCharacters) {
    struct {
        QString in;
        QString out;
    } rows[] = {
        {"Vexaro", "Vexaro"},
        {"Agent/1.0\r\nX-Injected: 1", "Agent/1.0X-Injected: 1"},
        {QString("A") + QChar(0) + "B\tC" + QChar(0x7f) + QChar(0x85) + QChar(0x2028) + "D",
         "ABCD"},
        {"Mozilla/5.0 (Windows NT 10.0) é", "Mozilla/5.0 (Windows NT 10.0) é"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in.toStdString());
        AppConstants::USER_AGENT = row.in;
        EXPECT_EQ(AppConstants::USER_AGENT.value(), row.out);
        AppConstants::USER_AGENT_DEFAULT = row.in;
        EXPECT_EQ(AppConstants::USER_AGENT_DEFAULT.value(), row.out);
    }
    // Read and assigned like any text.
    AppConstants::USER_AGENT_DEFAULT = QStringLiteral("Vexaro");
    // DEFAULT is reset first and then copied, so USER_AGENT gets the default through assignment
    // between the two wrappers.
    AppConstants::USER_AGENT = AppConstants::USER_AGENT_DEFAULT;
    const QString header = QStringLiteral("UA: ") + AppConstants::USER_AGENT;
    EXPECT_EQ(header, "UA: Vexaro");
    EXPECT_TRUE(AppConstants::USER_AGENT == "Vexaro");
    EXPECT_FALSE(AppConstants::USER_AGENT != QStringLiteral("Vexaro"));
}

class ProbeScreen : public QWidget, public AfterLayoutMixin {
public:
    // The mixin is handed the widget it runs the hook for; m_calls is borrowed, so the counter
    // must outlive the screen.
    explicit ProbeScreen(int* calls) : AfterLayoutMixin(this), m_calls(calls) {}

protected:
    void afterFirstLayout() override { ++*m_calls; }

private:
    int* m_calls;
};

TEST(AfterLayoutMixinTest, RunsOnceAfterFirstFrame) {
    int calls = 0;
    ProbeScreen screen(&calls);
    testing::spin(20);
    EXPECT_EQ(calls, 0) << "not before anything is drawn";
    screen.resize(200, 100);
    screen.show();
    // Showing lets the first layout and paint happen; the later update and hide/show must not fire
    // the hook again, so the count stays at one.
    ASSERT_TRUE(testing::waitUntil([&] { return calls > 0; }, std::chrono::seconds(5)));
    screen.update();
    screen.hide();
    screen.show();
    testing::spin(50);
    EXPECT_EQ(calls, 1);
}

TEST(AfterLayoutMixinTest, NeverRunsAfterDisposal) {
    int calls = 0;
    auto* screen = new ProbeScreen(&calls);
    screen->resize(200, 100);
    screen->show();
    // Painted synchronously, the hook is then pending; the screen goes before it runs.
    screen->repaint();
    // Deleted before the event loop spins, so a hook still pending must be dropped rather than run
    // on a freed widget.
    delete screen;
    testing::spin(50);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vexaro

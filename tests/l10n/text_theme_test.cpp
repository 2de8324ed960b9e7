#include "shared/theme/texts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

namespace vexaro {
namespace {

class TextThemeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { faces = AppFonts::registerFonts(); }
    static inline int faces = 0;
};

TEST_F(TextThemeTest, BuiltInRobotoFacesAreRegistered) {
    EXPECT_EQ(faces, 12);
    EXPECT_EQ(AppFonts::registerFonts(), 12) << "a second call adds nothing";
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Roboto")));
    const QList<int> weights = [] {
        QList<int> w;
        for (const QString& style : QFontDatabase::styles(QStringLiteral("Roboto")))
            w << QFontDatabase::weight(QStringLiteral("Roboto"), style);
        return w;
    }();
    QStringList seen;
    for (int w : weights)
        seen << QString::number(w);
    // The Thin face declares itself as 250 in the packaged files.
    for (int weight : {250, 300, 400, 500, 700, 900})
        EXPECT_EQ(weights.count(weight), 2) << weight << " upright and italic, in " << seen.join(u' ').toStdString();
}

// Roboto has no Chinese or Arabic letters: those come from the system's fallback fonts, which the
// machine must have, or the two languages show empty boxes.
TEST_F(TextThemeTest, ChineseAndArabicHaveAFallbackFont) {
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::Arabic).isEmpty());
}

TEST_F(TextThemeTest, EveryStyleHasItsWeightSizeSpacingAndIsWhiteRoboto) {
    const TextTheme& t = AppFonts::textDarkTheme();
    struct Case {
        const char* name;
        const TextStyle& style;
        int weight;
        qreal size;
        qreal spacing;
    } cases[] = {
        {"headlineLarge", t.headlineLarge, 700, 32, 0.4},
        {"headlineMedium", t.headlineMedium, 500, 22, 1.0},
        {"headlineSmall", t.headlineSmall, 500, 18, 0.4},
        {"titleLarge", t.titleLarge, 500, 20, 0.8},
        {"titleMedium", t.titleMedium, 500, 16, 0.8},
        {"titleSmall", t.titleSmall, 500, 14, 0.8},
        {"bodyLarge", t.bodyLarge, 300, 16, 0.8},
        {"bodyMedium", t.bodyMedium, 300, 14, -0.4},
        {"bodySmall", t.bodySmall, 300, 12, -0.4},
        {"displayLarge", t.displayLarge, 200, 16, 0.8},
        {"displayMedium", t.displayMedium, 200, 14, -0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.style.family(), QStringLiteral("Roboto"));
        EXPECT_EQ(c.style.weight(), c.weight);
        EXPECT_DOUBLE_EQ(c.style.size(), c.size);
        EXPECT_DOUBLE_EQ(c.style.letterSpacing(), c.spacing);
        EXPECT_EQ(c.style.color(), QColor(0xFF, 0xFF, 0xFF, 0xFF));

        const QFont font = c.style.font();
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(font.pixelSize(), int(c.size));
        // QFont keeps the spacing in 1/64 pixel steps.
        EXPECT_NEAR(font.letterSpacing(), c.spacing, 1.0 / 64);
        EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
        EXPECT_FALSE(font.underline());
        EXPECT_FALSE(font.italic());
        // The face actually drawn, not the requested family name.
        const QFontInfo drawn(font);
        EXPECT_EQ(drawn.family(), QStringLiteral("Roboto"));
        EXPECT_FALSE(drawn.italic());
        EXPECT_EQ(drawn.pixelSize(), int(c.size));
    }
    EXPECT_EQ(AppFonts::fontWeightLight, 200);
    EXPECT_EQ(AppFonts::fontWeightRegular, 300);
    EXPECT_EQ(AppFonts::fontWeightMedium, 500);
    EXPECT_EQ(AppFonts::fontWeightBold, 700);
}

TEST_F(TextThemeTest, ThemeIsBuiltOnceAndCopiesKeepWhatTheyDoNotReplace) {
    EXPECT_EQ(&AppFonts::textDarkTheme(), &AppFonts::textDarkTheme());

    const TextStyle& entry = AppFonts::textDarkTheme().bodyLarge;
    const TextStyle title = entry.withSize(35).withWeight(800);
    EXPECT_DOUBLE_EQ(title.size(), 35);
    EXPECT_EQ(title.weight(), 800);
    EXPECT_EQ(title.color(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(title.letterSpacing(), 0.8);
    EXPECT_EQ(title.family(), QStringLiteral("Roboto"));
    EXPECT_FALSE(title.font().underline());
    EXPECT_EQ(QFontInfo(title.font()).family(), QStringLiteral("Roboto"));

    const TextStyle amber = entry.withColor(QColor(0xFF, 0xC1, 0x07));
    EXPECT_EQ(amber.weight(), entry.weight());
    EXPECT_DOUBLE_EQ(amber.size(), entry.size());
    EXPECT_EQ(entry.color(), QColor(Qt::white)) << "the entry itself never changes";
    EXPECT_EQ(entry.withSize(15).font().pixelSize(), 15) << "the font follows the derived size";
}

TEST_F(TextThemeTest, AppliedStyleSetsTheWidgetsFontAndTextColour) {
    QLabel label(QStringLiteral("Live TV"));
    const TextStyle style = AppFonts::textDarkTheme().titleMedium.withColor(QColor(0xFF, 0xC1, 0x07));
    style.applyTo(label);
    EXPECT_EQ(QFontInfo(label.font()).family(), QStringLiteral("Roboto"));
    EXPECT_EQ(label.font().weight(), 500);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0xFF, 0xC1, 0x07));
}

}  // namespace
}  // namespace vexaro

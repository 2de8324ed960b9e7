/*
 * Tests the application's typography. It covers the Roboto faces that AppFonts::registerFonts
 * adds, the dark text theme's weight, size, spacing and white colour for each style, and the
 * copies made with the with* methods. It also covers how joining scripts such as Arabic are kept
 * from being torn apart by letter spacing. joinsLetters detects such text by its code points.
 * fontFor and fontForText drop the spacing and raise light weights to normal, and a static switch
 * drops spacing for the whole interface. JoiningTextStyle, installed as the application style,
 * drops the spacing when labels and line edits are drawn, which the last test measures on rendered
 * pixels.
 */
#include "shared/theme/joining_text_style.h"
#include "shared/theme/texts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace vexaro {
namespace {

class TextThemeTest : public ::testing::Test {
protected:
    // Fonts are registered once per suite, and the count is kept for the first test to check.
    static void SetUpTestSuite() { faces = AppFonts::registerFonts(); }
    static inline int faces = 0;
};

TEST_F(TextThemeTest, BuiltInRobotoFacesAreRegistered) {
    // Twelve faces are six weights, each upright and italic. The second call still returns 12, so
    // it reports the total registered rather than how many it just added.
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
        EXPECT_EQ(weights.count(weight), 2)
            << weight << " upright and italic, in " << seen.join(u' ').toStdString();
}

// Roboto has no Chinese or Arabic letters: those come from the system's fallback fonts, which the
// machine must have, or the two languages show empty boxes.
TEST_F(TextThemeTest, ChineseAndArabicHaveAFallbackFont) {
    // These families come from the machine, not the application. On a system without them, this
    // test fails, not the theme.
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::Arabic).isEmpty());
}

// Each row is the expected weight, pixel size and letter spacing of one theme entry. Body and
// display styles use 300 and 200, below QFont::Normal, which is 400.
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
        // Every size in the table is a whole number, so truncating to int loses nothing.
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
    // The named weights match the table: Light 200 for display styles, Regular 300 for body
    // styles, Medium 500 for titles and most headlines, and Bold 700 for headlineLarge.
    EXPECT_EQ(AppFonts::fontWeightLight, 200);
    EXPECT_EQ(AppFonts::fontWeightRegular, 300);
    EXPECT_EQ(AppFonts::fontWeightMedium, 500);
    EXPECT_EQ(AppFonts::fontWeightBold, 700);
}

TEST_F(TextThemeTest, ThemeIsBuiltOnceAndCopiesKeepWhatTheyDoNotReplace) {
    // The same address on both calls shows the theme is built once and handed out by reference.
    EXPECT_EQ(&AppFonts::textDarkTheme(), &AppFonts::textDarkTheme());

    const TextStyle& entry = AppFonts::textDarkTheme().bodyLarge;
    // Each with* call returns a new style. Everything not replaced comes from the entry: white,
    // spacing 0.8, Roboto, no underline.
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
    // applyTo sets both the widget's font and its WindowText palette colour, and that colour is
    // the one a QLabel draws its text in.
    QLabel label(QStringLiteral("Live TV"));
    const TextStyle style =
        AppFonts::textDarkTheme().titleMedium.withColor(QColor(0xFF, 0xC1, 0x07));
    style.applyTo(label);
    EXPECT_EQ(QFontInfo(label.font()).family(), QStringLiteral("Roboto"));
    EXPECT_EQ(label.font().weight(), 500);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0xFF, 0xC1, 0x07));
}

// Detection goes by the letters themselves, not by the locale. One joining character anywhere is
// enough, as in the Latin name with one Arabic word. The empty string does not join.
TEST_F(TextThemeTest, JoiningScriptsAreFoundByTheirLetters) {
    const struct {
        const char16_t* text;
        bool joins;
    } cases[] = {
        {u"Live TV", false},
        {u"", false},
        {u"10:58 \u0660\u0661", true},  // Arabic-Indic digits sit in the Arabic block
        {u"\u0627\u0644\u0645\u0641\u0636\u0644\u0629", true},  // المفضلة
        {u"BBC \u0639\u0631\u0628\u064A", true},                // a Latin name with an Arabic word
        {u"\uFEFB", true},                                      // a presentation form (lam-alef)
        {u"\u072B\u0720\u0721\u0710", true},                    // Syriac
        {u"\u07D2\u07DE\u07CF", true},                          // N'Ko
        {u"\u182E\u1823\u1829", true},                          // Mongolian
        {u"\U0001E900\U0001E901", true},                        // Adlam, beyond the first plane
        {u"\u05E9\u05DC\u05D5\u05DD", false},  // Hebrew reads right to left but does not join
        {u"\u4E2D\u6587", false},
        {u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", false},
        {u"\U0001F600", false},  // a surrogate pair outside every joining block
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinsLetters(QString::fromUtf16(c.text)), c.joins)
            << QString::fromUtf16(c.text).toStdString();
    // The script-level check agrees with the letter check. Hebrew is right to left but does not
    // join, so right to left alone is not the test.
    EXPECT_TRUE(scriptJoinsLetters(QLocale(QLocale::Arabic).script()));
    EXPECT_FALSE(scriptJoinsLetters(QLocale(QLocale::Hebrew).script()));
    EXPECT_FALSE(scriptJoinsLetters(QLocale(QLocale::Chinese).script()));
}

TEST_F(TextThemeTest, JoiningTextAndAJoiningInterfaceDropTheLetterSpacing) {
    const TextStyle& title = AppFonts::textDarkTheme().titleMedium;
    const QString arabic = QStringLiteral("\u0627\u0644\u0645\u0641\u0636\u0644\u0629");
    // The tolerance of 0.01 covers QFont's 1/64 pixel rounding of the spacing.
    EXPECT_NEAR(title.font().letterSpacing(), 0.8, 0.01);
    EXPECT_NEAR(title.fontFor(u"Favorites").letterSpacing(), 0.8, 0.01);
    EXPECT_DOUBLE_EQ(title.fontFor(arabic).letterSpacing(), 0);
    EXPECT_EQ(title.fontFor(arabic).pixelSize(), 16);
    EXPECT_EQ(title.fontFor(arabic).weight(), 500) << "a regular or bolder weight stays";
    // A light weight has no face of its own in most Arabic fonts, and its fallback breaks the joins.
    const TextStyle& body = AppFonts::textDarkTheme().bodyLarge;
    // For Arabic text only, bodyLarge's weight of 300 becomes QFont::Normal. Latin text keeps 300.
    EXPECT_EQ(body.fontFor(arabic).weight(), QFont::Normal);
    EXPECT_EQ(body.fontFor(u"Live").weight(), 300);
    // fontForText applies the same rule to a bare QFont. The weight is raised even when the
    // spacing is already zero, so the two changes are independent.
    EXPECT_EQ(fontForText(body.withLetterSpacing(0).font(), arabic).weight(), QFont::Normal)
        << "also without spacing";
    EXPECT_DOUBLE_EQ(fontForText(title.font(), arabic).letterSpacing(), 0);

    // A static switch shared by every style. While it is on, even the Latin text BBC loses its
    // spacing. It must be reset to false here, or later tests in the process would see zero
    // spacing.
    TextStyle::setJoiningInterface(true);
    EXPECT_DOUBLE_EQ(title.font().letterSpacing(), 0);
    EXPECT_DOUBLE_EQ(title.withSize(20).fontFor(u"BBC").letterSpacing(), 0);
    TextStyle::setJoiningInterface(false);
    EXPECT_NEAR(title.font().letterSpacing(), 0.8, 0.01);

    // The label already holds Arabic text when applyTo runs. So applyTo looks at the widget's
    // current text and sets the spacing to zero straight away.
    QLabel label(arabic);
    title.applyTo(label);
    EXPECT_DOUBLE_EQ(label.font().letterSpacing(), 0) << "a label that already holds joining text";
}

// The width of what a widget draws: the columns with any lit pixel, on black.
int inkWidth(QWidget& widget) {
    // A fixed 600 by 40 size keeps the widths comparable between widgets. Rendering without
    // DrawWindowBackground leaves the black fill, so only drawn text lights pixels. The gray
    // threshold of 40 skips the faintest antialiased edges.
    widget.resize(600, 40);
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // When no pixel is lit, right stays -1 and left stays at the width, so the result is 0 rather
    // than a negative width.
    return right < left ? 0 : right - left + 1;
}

// Drawn with the spacing, each of the joined letters of the word stands 1 px apart from the next.
TEST_F(TextThemeTest, JoinedWordsAreDrawnWithoutGapsInLabelsAndFields) {
    // A second install must be harmless and must leave a JoiningTextStyle as the application
    // style.
    JoiningTextStyle::install();
    JoiningTextStyle::install();
    ASSERT_NE(dynamic_cast<JoiningTextStyle*>(QApplication::style()), nullptr);
    const QString word = QStringLiteral(
        "\u0627\u0644\u0628\u062D\u062B \u0641\u064A \u0627\u0644\u0641\u0626\u0627\u062A");
    const TextStyle spaced = AppFonts::textDarkTheme().headlineMedium.withLetterSpacing(1.0);
    const TextStyle plain = spaced.withLetterSpacing(0);

    // Under a window style sheet, right to left, as in the application.
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 8px; }"));
    auto label = [&](const TextStyle& style) {
        auto* l = new QLabel(&window);
        style.applyTo(*l);  // the style first, the text later: the usual order on the screens
        l->setText(word);
        return l;
    };
    QLabel* spacedLabel = label(spaced);
    QLabel* plainLabel = label(plain);
    // The label's font still carries the spacing of 1.0, yet the drawn width matches the plain
    // label to within 1 px. So the spacing is dropped while drawing, not in the font.
    ASSERT_DOUBLE_EQ(spacedLabel->font().letterSpacing(), 1.0);
    const int want = inkWidth(*plainLabel);
    // A width over 60 px proves the word was actually drawn, so that two empty images cannot
    // match.
    ASSERT_GT(want, 60);
    EXPECT_NEAR(inkWidth(*spacedLabel), want, 1);

    QLineEdit field;
    spaced.applyToEdit(field);
    field.setText(QStringLiteral("Live"));
    // The width is discarded. The call is made for the painting, after which a field holding Latin
    // text must keep its spacing.
    inkWidth(field);
    EXPECT_DOUBLE_EQ(field.font().letterSpacing(), 1.0);
    field.setText(word);
    // For fields, unlike labels, painting Arabic text changes the field's own font to zero
    // spacing. Its width is then compared with a field that never had spacing.
    const int fieldWidth = inkWidth(field);
    EXPECT_DOUBLE_EQ(field.font().letterSpacing(), 0);
    QLineEdit plainField;
    plainField.setFont(plain.font());
    plainField.setText(word);
    EXPECT_NEAR(fieldWidth, inkWidth(plainField), 1);
    field.clear();
    field.setPlaceholderText(word);
    inkWidth(field);
    EXPECT_DOUBLE_EQ(field.font().letterSpacing(), 0)
        << "the placeholder decides while the field is empty";
}

}  // namespace
}  // namespace vexaro

// Text, colour and time helpers of the utility repository. Runs with TZ=UTC.

#include "blocs/store_fixture.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/kit/overlay_host.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace vexaro {
namespace {

// Each text goes through both stringToArgb and stringToColor, so the two must agree case by case.
// Six hex digits get an opaque FF alpha ("1A2B3C" gives 0xFF1A2B3C), eight keep their own alpha,
// and a '#' is dropped even mid-text ("#80#1A2B3C" gives 0x801A2B3C). A short text is taken as the
// number itself with no alpha added ("ff" gives 0x000000FF). Empty text, a lone '#', a non-hex
// letter, a sign, a 0x prefix and nine digits that pass 32 bits all give the same fallback
// 0xFF161C24.
TEST(UtilColorTest, StringToColor) {
    struct Case {
        const char* text;
        quint32 argb;
    } cases[] = {
        {"", 0xFF161C24},          {"#1A2B3C", 0xFF1A2B3C},    {"1A2B3C", 0xFF1A2B3C},
        {"801A2B3C", 0x801A2B3C},  {"#80#1A2B3C", 0x801A2B3C}, {"#1A2B3G", 0xFF161C24},
        {"zzz", 0xFF161C24},       {"-1", 0xFF161C24},         {"0x1A2B3C", 0xFF161C24},
        {"1FFFFFFFF", 0xFF161C24}, {"#", 0xFF161C24},          {"ff", 0x000000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UtilRepository::stringToArgb(QString::fromLatin1(c.text)), c.argb);
        EXPECT_EQ(UtilRepository::stringToColor(QString::fromLatin1(c.text)).rgba(), c.argb);
    }
}

// The extension decides, without letter case, and only in the last path part: "/x.mp4/readme" is
// no video while "a.b.mpeg" is. A bare "mp4" with no dot still counts, and "mkv" is not in the
// accepted set.
TEST(UtilNamesTest, VideoFilesAndAdultNames) {
    struct VideoCase {
        const char* path;
        bool video;
    } videos[] = {
        {"/media/film.MP4", true}, {"clip.mkv", false},      {"a.b.mpeg", true}, {"mp4", true},
        {"/x/y.h264", true},       {"/x.mp4/readme", false}, {"song.m4a", true}, {"", false},
    };
    for (const VideoCase& c : videos) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(UtilRepository::isVideoFile(QString::fromLatin1(c.path)), c.video);
    }
    // A name is adult when it holds one of the words as a substring in any case, so "Adultery
    // drama" matches while the spaced "X X X" does not.
    struct AdultCase {
        const char* name;
        bool adult;
    } names[] = {
        {"ADULT Movies", true}, {"Hot XXX", true}, {"pornhub", true}, {"Adultery drama", true},
        {"Kids", false},        {"", false},       {"X X X", false},
    };
    for (const AdultCase& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UtilRepository::isAdult(QString::fromLatin1(c.name)), c.adult);
    }
}

// The hours field appears only from 3600 seconds up and is not limited to two digits (360000 is
// 100 hours); 3725 splits as 1 h, 2 min, 5 s. Negative input is clamped to "00 : 00".
TEST(UtilTimeTest, SecondsToText) {
    struct Case {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {3725, "01 : 02 : 05"},    {65, "01 : 05"},   {0, "00 : 00"},
        {3600, "01 : 00 : 00"},    {3599, "59 : 59"}, {-5, "00 : 00"},
        {360000, "100 : 00 : 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(UtilRepository::getTimeStrFromSeconds(c.seconds), QString::fromLatin1(c.text));
    }
}

// Here 'a' gives AM or PM, EEEE and EEE the full and short weekday, MMMM and MMM the full and
// short month; quoted text is literal and a doubled quote inside gives one quote. 1709658000 is
// 61200 seconds, 17 hours, past that day's midnight, hence 05:00 PM.
TEST(UtilTimeTest, PatternsAndStampsUnderUtc) {
    // 2024-03-05 09:05:07 UTC, a Tuesday.
    const QString stamp = QStringLiteral("1709629507");
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"HH:mm", "09:05"},
        {"hh:mm a", "09:05 AM"},
        {"EEEE, MMM d, yyyy", "Tuesday, Mar 5, 2024"},
        {"EEE d MMMM", "Tue 5 March"},
        {"yyyy-MM-dd HH:mm:ss", "2024-03-05 09:05:07"},
        {"'at' HH 'o''clock'", "at 09 o'clock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(UtilRepository::getDateFromStamp(stamp, QString::fromLatin1(c.pattern)),
                  QString::fromLatin1(c.text));
    }
    // Afternoon in the 12-hour clock.
    EXPECT_EQ(
        UtilRepository::getDateFromStamp(QStringLiteral("1709658000"), QStringLiteral("hh:mm a")),
        QStringLiteral("05:00 PM"));
}

// Only a whole integer is read as a stamp: empty text, "null", trailing letters, a decimal point
// and a blank all give empty text, as does formatting an invalid QDateTime.
TEST(UtilTimeTest, BadValuesGiveEmptyText) {
    for (const char* bad : {"", "null", "12ab", "1.5", " "}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(
            UtilRepository::getDateFromStamp(QString::fromLatin1(bad), QStringLiteral("HH:mm")),
            QString());
    }
    EXPECT_EQ(UtilRepository::formatDate(QDateTime(), QStringLiteral("HH:mm")), QString());
}

// With "de" the day and month names are German but the pattern's order and numbers stay ("März
// 5"); empty, unknown and malformed codes fall back to English names.
TEST(UtilTimeTest, DateInTheInterfaceLanguageFallsBackToEnglish) {
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1709629507);
    const QString pattern = QStringLiteral("EEEE, MMM d, yyyy");
    EXPECT_EQ(UtilRepository::formatDate(moment, pattern, QStringLiteral("de")),
              QStringLiteral("Dienstag, März 5, 2024"));
    // Arabic writes its own comma; a quoted one stays as written.
    const QString arabic = UtilRepository::formatDate(moment, pattern, QStringLiteral("ar"));
    // The pattern holds two unquoted commas, so exactly two Arabic commas are expected.
    EXPECT_EQ(arabic.count(QChar(0x060C)), 2) << arabic.toStdString();
    EXPECT_FALSE(arabic.contains(u',')) << arabic.toStdString();
    EXPECT_EQ(UtilRepository::formatDate(moment, QStringLiteral("yyyy',' d"), QStringLiteral("ar"))
                  .count(u','),
              1);
    for (const char* unknown : {"", "xx", "zz_ZZ"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(UtilRepository::formatDate(moment, pattern, QString::fromLatin1(unknown)),
                  QStringLiteral("Tuesday, Mar 5, 2024"));
    }
}

// tryDecodeBase64 tells failure apart from an empty result: empty input decodes to an empty
// string, while invalid characters, padding in the middle and bytes that are not UTF-8 give
// nullopt. decodeBase64 turns every failure into empty text, hence the value_or comparison.
TEST(UtilBase64Test, DecodesUtf8AndGivesEmptyTextOnBadInput) {
    struct Case {
        QString text;
        std::optional<QString> decoded;
    } cases[] = {
        {QStringLiteral("SGVsbG8gd29ybGQ="), QStringLiteral("Hello world")},
        {QString::fromLatin1(QStringLiteral("Çocuk kanalı").toUtf8().toBase64()),
         QStringLiteral("Çocuk kanalı")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("not base64!"), std::nullopt},
        {QStringLiteral("SGVsbG8=gd29y"), std::nullopt},
        {QString::fromLatin1(QByteArray("\xff\xfe\xfd").toBase64()), std::nullopt},  // not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(UtilRepository::tryDecodeBase64(c.text), c.decoded);
        EXPECT_EQ(UtilRepository::decodeBase64(c.text), c.decoded.value_or(QString()));
    }
}

// Both sides must exceed their bound: 1400 wide fails even at 900 high, and 800 high fails even at
// 1920 wide.
TEST(UtilLayoutTest, LargeLayoutIsStrictlyAbove1400By800) {
    EXPECT_FALSE(UtilRepository::isLargeLayout({1400, 900}));
    EXPECT_FALSE(UtilRepository::isLargeLayout({1920, 800}));
    EXPECT_TRUE(UtilRepository::isLargeLayout({1401, 801}));
}

// setBoxShadow(4) gives a dark shadow offset by (+4, +4) and a light one by (-4, -4); the light
// one's blur and spread radii equal the argument.
TEST(UtilLayoutTest, BoxShadowsPointBothWays) {
    const QList<BoxShadow> shadows = UtilRepository::setBoxShadow(4);
    ASSERT_EQ(shadows.size(), 2);
    EXPECT_EQ(shadows[0].offset, QPointF(4, 4));
    EXPECT_EQ(shadows[0].color, QColor(0, 0, 0, 0x61));
    EXPECT_EQ(shadows[1].offset, QPointF(-4, -4));
    EXPECT_EQ(shadows[1].color, QColor(255, 255, 255, 0x1F));
    EXPECT_EQ(shadows[1].blurRadius, 4);
    EXPECT_EQ(shadows[1].spreadRadius, 4);
}

TEST(UtilStoredValuesTest, LockCodeAndTimeFormat) {
    // The env default is set before the repository is built; until a "lock-code" core value is
    // stored getLockCode returns it, and a stored value wins.
    EnvConfig::setInstance(EnvConfig::parse(QStringLiteral("DEFAULT_LOCK_CODE=4321\n")));
    testing::StoreFixture store;
    UtilRepository util(*store.storage);
    EXPECT_EQ(util.getLockCode(), QStringLiteral("4321"));
    store.storage->saveCoreData(QStringLiteral("lock-code"), QStringLiteral("1234"));
    EXPECT_EQ(util.getLockCode(), QStringLiteral("1234"));

    // With no "time-format" stored the 12-hour pattern is used; storing "24-hour" switches to
    // HH:mm, which getProgramTime then applies, so 1709658000 reads 17:00 UTC.
    EXPECT_EQ(util.getTimeFormat(), QStringLiteral("hh:mm a"));
    store.storage->saveCoreData(QStringLiteral("time-format"), QStringLiteral("24-hour"));
    EXPECT_EQ(util.getTimeFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(util.getProgramTime(QStringLiteral("1709658000")), QStringLiteral("17:00"));
    EXPECT_EQ(util.getProgramTime(QStringLiteral("soon")), QString());
}

// The repository builds no dialog itself: until the views install theirs, a call opens nothing,
// says so with nullptr and frees the content it was given.
TEST(UtilDialogsTest, WithoutTheWindowsDialogsNothingOpens) {
    testing::StoreFixture store;
    UtilRepository util(*store.storage);
    // These setters are static, so both are cleared here instead of relying on what earlier tests
    // left installed.
    UtilRepository::setWindowDialogs(nullptr);
    UtilRepository::setLockPromptFactory({});
    QWidget window;
    auto* content = new QLabel(QStringLiteral("body"));
    // QPointer turns null once the label is deleted, which is how the test sees that the refused
    // call freed its content.
    QPointer<QLabel> watched(content);
    bool ran = false;
    EXPECT_EQ(UtilRepository::showAlertDialog(content, &window, QStringLiteral("Title"), 300, 400),
              nullptr);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(
        UtilRepository::showYesNoAlertDialog(
            &window, [&] { ran = true; }, QStringLiteral("Sure?"), QStringLiteral("Exit"), 250),
        nullptr);
    EXPECT_EQ(UtilRepository::showProgressing(&window), nullptr);
    EXPECT_EQ(util.showLockAlert(&window, [&] { ran = true; }), nullptr);
    EXPECT_FALSE(ran);
    EXPECT_EQ(window.findChild<kit::OverlayHost*>(), nullptr);
}

}  // namespace
}  // namespace vexaro

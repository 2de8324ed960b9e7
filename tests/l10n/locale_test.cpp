/*
 * Checks how a QLocale is matched to a catalogue class and to one of the supported locales, and
 * how LocalizationService switches the active language. Lookup goes by language alone, so pt_BR
 * and pt_PT share the Portuguese class, the legacy code in maps to Indonesian, and unsupported
 * languages throw UnsupportedLocaleError. Resolution tries an exact match, then a same-language
 * match, then falls back to the first supported entry, Arabic. The service registers itself as the
 * instance that AppLocalizations::of() reads. It emits languageChanged only when the resolved
 * entry changes, and it sets the application-wide layout direction from that entry.
 */
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_languages.h"
#include "l10n/localization_service.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

namespace vexaro {
namespace {

// Each row either names the code the lookup must yield or is null for a refused locale.
// isSupported, lookupAppLocalizations and delegate.load must all agree on every row.
TEST(LocaleLookup, LanguageAloneChoosesTheClass) {
    struct Case {
        const char* locale;
        const char* code;  // nullptr: not supported
    } cases[] = {
        {"en", "en"},         {"en_US", "en"}, {"ar_SA", "ar"}, {"pt_BR", "pt"},
        {"pt_PT", "pt"},      {"pt", "pt"},    {"zh_TW", "zh"}, {"zh_Hant_HK", "zh"},
        {"sr_Latn_RS", "sr"}, {"in", "id"},    {"in_ID", "id"}, {"id", "id"},
        {"de_AT", "de"},      {"iw", nullptr}, {"he", nullptr}, {"fi_FI", nullptr},
        {"ja", nullptr},
    };
    const auto& delegate = AppLocalizations::delegate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(delegate.isSupported(locale), c.code != nullptr);
        if (c.code) {
            EXPECT_EQ(lookupAppLocalizations(locale)->languageCode(), QLatin1StringView(c.code));
            EXPECT_EQ(delegate.load(locale)->languageCode(), QLatin1StringView(c.code));
        } else {
            // A refused locale makes the lookup throw rather than return null. Both iw and he are
            // refused here, while in is accepted as id.
            EXPECT_THROW(lookupAppLocalizations(locale), UnsupportedLocaleError);
        }
    }
    // The cast checks that a Brazilian locale yields the Portuguese class or something derived
    // from it. The next check shows that both regions return the same movies() text.
    EXPECT_NE(dynamic_cast<AppLocalizationsPt*>(lookupAppLocalizations(QLocale("pt_BR")).get()),
              nullptr);
    EXPECT_EQ(lookupAppLocalizations(QLocale("pt_BR"))->movies(),
              lookupAppLocalizations(QLocale("pt_PT"))->movies());
}

// The message must begin with this text. rfind with position 0 can only match at the start, so a
// result of 0 is a prefix test and any trailing text is allowed. The locale is named as fi_FI,
// with an underscore rather than a hyphen.
TEST(LocaleLookup, UnsupportedLocaleNamesItInUnderscoreForm) {
    try {
        lookupAppLocalizations(QLocale("fi_FI"));
        // Reached only when nothing is thrown. Any other exception type escapes the catch, and
        // gtest reports it as a failure.
        FAIL() << "no error";
    } catch (const UnsupportedLocaleError& error) {
        const std::string text = error.what();
        EXPECT_EQ(
            text.rfind("AppLocalizations.delegate failed to load unsupported locale \"fi_FI\". "
                       "This is likely an issue with the localizations generation tool.",
                       0),
            0u)
            << text;
    }
}

// Brazil resolves to pt_PT because pt_PT is the only Portuguese entry. Swiss German falls to the
// plain de entry by language. Japanese, iw and the C locale all fall back to ar.
TEST(LocaleResolution, ExactThenLanguageThenFirstSupported) {
    struct Case {
        QLocale requested;
        const char* resolved;
    } cases[] = {
        {QLocale(QLocale::Portuguese, QLocale::Portugal), "pt_PT"},  // exact
        {QLocale(QLocale::Portuguese, QLocale::Brazil), "pt_PT"},    // same language
        {QLocale(QLocale::German, QLocale::Switzerland), "de"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "en"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan), "zh"},
        {QLocale("in"), "id"},
        {QLocale(QLocale::Japanese), "ar"},  // unsupported: the first entry
        {QLocale("iw"), "ar"},
        {QLocale::c(), "ar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested.name().toStdString());
        EXPECT_EQ(LocalizationService::resolve(c.requested).name(),
                  QString::fromLatin1(c.resolved));
    }
    // The order matters because the fallback takes the first entry. With ar first, any unsupported
    // request lands on Arabic, which reads right to left. pt_PT is the only entry that carries a
    // territory.
    const auto& supported = LocalizationService::supportedLocales();
    QStringList order;
    for (const auto& entry : supported)
        order << entry.name();
    EXPECT_EQ(order.join(u','),
              QStringLiteral("ar,fr,es,tr,el,sk,da,en,it,sr,de,pl,pt_PT,bg,uk,nl,id,ru,sv,zh"));
}

// Stored codes are read without regard to case. A region suffix survives as the locale's
// territory, so pt_br gives Brazil, while a plain pt gives Portugal. An unknown code such as xx
// still yields a locale, and that locale resolves to the fallback ar.
TEST(LocaleResolution, StoredCodesBecomeRequestedLocales) {
    struct Case {
        const char* code;
        const char* resolved;
        QLocale::Territory territory;  // AnyTerritory: not checked
    } cases[] = {
        {"pt_br", "pt_PT", QLocale::Brazil}, {"PT_BR", "pt_PT", QLocale::Brazil},
        {"pt", "pt_PT", QLocale::Portugal},  {"EN", "en", QLocale::AnyTerritory},
        {"sr", "sr", QLocale::AnyTerritory}, {"in", "id", QLocale::AnyTerritory},
        {"xx", "ar", QLocale::AnyTerritory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QLocale requested =
            LocalizationService::localeForLanguageCode(QString::fromLatin1(c.code));
        if (c.territory != QLocale::AnyTerritory) {
            EXPECT_EQ(requested.territory(), c.territory);
        }
        EXPECT_EQ(LocalizationService::resolve(requested).name(), QString::fromLatin1(c.resolved));
    }
}

// The service changes application-wide layout direction, so each test restores left to right.
// Without this, an Arabic switch would leak into the next test.
class LocalizationServiceTest : public ::testing::Test {
protected:
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

// Constructing the service makes it the global instance, with English active and layout left to
// right. Each later switch must emit exactly one languageChanged, and AppLocalizations::of() must
// follow the switch.
TEST_F(LocalizationServiceTest, SwitchingToArabicAndBackFlipsTheLayoutDirection) {
    LocalizationService service;
    ASSERT_EQ(LocalizationService::instance(), &service);
    EXPECT_EQ(AppLocalizations::of(), &service.current());
    EXPECT_EQ(service.current().languageCode(), QLatin1StringView("en"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QSignalSpy changed(&service, &LocalizationService::languageChanged);

    service.setLanguageCode(QStringLiteral("ar"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(AppLocalizations::of()->languageCode(), QLatin1StringView("ar"));
    EXPECT_EQ(AppLocalizations::of()->yes(), QStringLiteral("نعم"));

    service.setLanguageCode(QStringLiteral("fr"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(AppLocalizations::of()->yes(), QStringLiteral("Oui"));

    // An unsupported request falls back to the first entry, Arabic, right to left again.
    service.setLocale(QLocale(QLocale::Japanese));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
}

// Brazil and Portugal resolve to the same entry, so the second request must not rebuild screens.
TEST_F(LocalizationServiceTest, RequestResolvingToTheActiveLocaleChangesNothing) {
    LocalizationService service;
    service.setLanguageCode(QStringLiteral("pt"));
    const AppLocalizations* before = &service.current();
    QSignalSpy changed(&service, &LocalizationService::languageChanged);
    // pt_br and the explicit Portugal locale both resolve to the active pt_PT entry. So no signal
    // is emitted, and current() keeps the very same object.
    service.setLanguageCode(QStringLiteral("pt_br"));
    service.setLocale(QLocale(QLocale::Portuguese, QLocale::Portugal));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(&service.current(), before);
    EXPECT_EQ(service.resolvedLocale().name(), QStringLiteral("pt_PT"));
}

// Outside a service's lifetime no catalogue exists. When two services live at once, the first
// constructed stays the instance. After both are destroyed, of() is null again.
TEST_F(LocalizationServiceTest, NoServiceMeansNoCatalogue) {
    EXPECT_EQ(LocalizationService::instance(), nullptr);
    EXPECT_EQ(AppLocalizations::of(), nullptr);
    {
        LocalizationService first;
        LocalizationService second;
        EXPECT_EQ(LocalizationService::instance(), &first);
    }
    EXPECT_EQ(AppLocalizations::of(), nullptr);
}

}  // namespace
}  // namespace vexaro

/*
 * Implements the shared parts of the language catalogues: key names from the message list, the
 * active catalogue from LocalizationService, creation of the class for a locale's language code,
 * and language-dependent text helpers. Support checks and creation both go through
 * l10n::languageIndex, so a language is supported exactly when creation succeeds, as long as the
 * switch cases follow kLanguageCodes' order.
 */
#include "l10n/app_localizations.h"

#include "l10n/app_localizations_languages.h"
#include "l10n/catalogue.h"
#include "l10n/localization_service.h"

#include <array>

namespace vexaro {

namespace {

// Expands the key list into names in MessageKey order, so kKeyNames[int(key)] is the name of that
// key.
constexpr std::array<const char*, kMessageKeyCount> kKeyNames = {
#define VEXARO_MESSAGE_NAME(id, key) key,
    VEXARO_MESSAGE_KEYS(VEXARO_MESSAGE_NAME)
#undef VEXARO_MESSAGE_NAME
};

QString languageCodeOf(const QLocale& locale) { return QLocale::languageToCode(locale.language()); }

// The locale's underscore form: language, then script and country where present ("fi_FI",
// "zh_Hant_CN"). QLocale always fills in a script, so it counts as present only when it is not
// the usual one for the language and country.
QString underscoreName(const QLocale& locale) {
    QString name = languageCodeOf(locale);
    // usual is the locale Qt builds for this language and territory with any script. For example,
    // Chinese with China gets simplified Han, so zh_Hans_CN prints as zh_CN while zh_Hant_CN keeps
    // Hant.
    const QLocale usual(locale.language(), QLocale::AnyScript, locale.territory());
    if (locale.script() != QLocale::AnyScript && locale.script() != usual.script())
        name += QLatin1Char('_') + QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        name += QLatin1Char('_') + QLocale::territoryToCode(locale.territory());
    return name;
}

std::string unsupportedLocaleText(const QLocale& locale) {
    const QString text =
        QStringLiteral(
            "AppLocalizations.delegate failed to load unsupported locale \"%1\". "
            "This is likely an issue with the localizations generation tool. "
            "Please file an issue with a reproducible sample app and the generator "
            "configuration that was used.")
            .arg(underscoreName(locale));
    return text.toStdString();
}

}  // namespace

QLatin1StringView messageKeyName(MessageKey key) {
    // An int cast to MessageKey can hold any value; indexes outside the array return an empty view
    // instead of reading past kKeyNames.
    const int index = int(key);
    if (index < 0 || index >= kMessageKeyCount)
        return {};
    return QLatin1StringView(kKeyNames[size_t(index)]);
}

const AppLocalizations* AppLocalizations::of(const QObject* context) {
    Q_UNUSED(context);
    const LocalizationService* service = LocalizationService::instance();
    // Returns the address of the service's catalogue, so the pointer stays valid only until that
    // service applies another language or is destroyed.
    return service ? &service->current() : nullptr;
}

const AppLocalizationsDelegate& AppLocalizations::delegate() {
    static const AppLocalizationsDelegate instance;
    return instance;
}

UnsupportedLocaleError::UnsupportedLocaleError(const QLocale& locale)
    : std::invalid_argument(unsupportedLocaleText(locale)) {}

bool AppLocalizationsDelegate::isSupported(const QLocale& locale) const {
    // Only the language code counts. For example, QLocale("pt_BR") gives "pt", index 12, so it is
    // supported.
    return l10n::languageIndex(languageCodeOf(locale).toStdString()) >= 0;
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QLocale& locale) const {
    return lookupAppLocalizations(locale);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale) {
    // Case numbers must match the positions in kLanguageCodes (ar at 0 through zh at 19). An
    // unknown code gives -1, reaches default and throws.
    switch (l10n::languageIndex(languageCodeOf(locale).toStdString())) {
    case 0: return std::make_unique<AppLocalizationsAr>();
    case 1: return std::make_unique<AppLocalizationsBg>();
    case 2: return std::make_unique<AppLocalizationsDa>();
    case 3: return std::make_unique<AppLocalizationsDe>();
    case 4: return std::make_unique<AppLocalizationsEl>();
    case 5: return std::make_unique<AppLocalizationsEn>();
    case 6: return std::make_unique<AppLocalizationsEs>();
    case 7: return std::make_unique<AppLocalizationsFr>();
    case 8: return std::make_unique<AppLocalizationsId>();
    case 9: return std::make_unique<AppLocalizationsIt>();
    case 10: return std::make_unique<AppLocalizationsNl>();
    case 11: return std::make_unique<AppLocalizationsPl>();
    case 12: return std::make_unique<AppLocalizationsPt>();
    case 13: return std::make_unique<AppLocalizationsRu>();
    case 14: return std::make_unique<AppLocalizationsSk>();
    case 15: return std::make_unique<AppLocalizationsSr>();
    case 16: return std::make_unique<AppLocalizationsSv>();
    case 17: return std::make_unique<AppLocalizationsTr>();
    case 18: return std::make_unique<AppLocalizationsUk>();
    case 19: return std::make_unique<AppLocalizationsZh>();
    default: throw UnsupportedLocaleError(locale);
    }
}

QString AppLocalizations::upper(const QString& text) const {
    // Rebuilds a QLocale from the class's code on each call; its territory is whatever Qt picks
    // for that language.
    return QLocale(QLocale::codeToLanguage(QString(languageCode()))).toUpper(text);
}

bool AppLocalizations::rightToLeft() const { return languageCode() == QLatin1String("ar"); }

QString AppLocalizations::isolatedValue(const QString& value) const {
    if (!rightToLeft() || value.isEmpty())
        return value;
    return QChar(0x2068) + value +
           QChar(0x2069);  // first-strong isolate ... pop directional isolate
}

QString AppLocalizations::seasonLabel(const QString& number) const {
    // Chinese wraps the number between two fixed fragments and does not use season().
    if (languageCode() == QLatin1String("zh"))
        return QStringLiteral("第 ") + number + QStringLiteral(" 季");
    if (languageCode() == QLatin1String("tr"))
        return number + QStringLiteral(". ") + season();  // an ordinal comes first: "2. Sezon"
    // Every other language puts season() first; for example, "Season" with "2" gives "Season 2".
    return season() + QLatin1Char(' ') + number;
}

QString AppLocalizations::withoutColon(const QString& label) {
    // Removes every colon, not only a trailing one, then trims trailing whitespace: "Expires :"
    // gives "Expires". Leading spaces stay.
    QString text = label;
    text.remove(QLatin1Char(':'));
    text.remove(QChar(0xFF1A));
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

}  // namespace vexaro

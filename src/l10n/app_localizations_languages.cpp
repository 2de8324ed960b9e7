/*
 * Gives each of the twenty language classes its code and its text lookup: each class returns a
 * fixed code literal and forwards text() to l10n::messageText with its own table index. The index
 * a class passes must equal the position of its code in kLanguageCodes and its case number in
 * lookupAppLocalizations. A shifted index would show another language's texts under this class's
 * code.
 */
#include "l10n/app_localizations_languages.h"

#include "l10n/catalogue.h"

namespace vexaro {

// Index 0 is "ar" in kLanguageCodes, and rightToLeft() compares with this exact code.
QLatin1StringView AppLocalizationsAr::languageCode() const { return QLatin1StringView("ar"); }
// Returns a reference into the parsed tables, which live for the process. An absent key gives an
// empty string, not an English fallback.
const QString& AppLocalizationsAr::text(MessageKey key) const { return l10n::messageText(0, key); }

QLatin1StringView AppLocalizationsBg::languageCode() const { return QLatin1StringView("bg"); }
const QString& AppLocalizationsBg::text(MessageKey key) const { return l10n::messageText(1, key); }

QLatin1StringView AppLocalizationsDa::languageCode() const { return QLatin1StringView("da"); }
const QString& AppLocalizationsDa::text(MessageKey key) const { return l10n::messageText(2, key); }

QLatin1StringView AppLocalizationsDe::languageCode() const { return QLatin1StringView("de"); }
const QString& AppLocalizationsDe::text(MessageKey key) const { return l10n::messageText(3, key); }

QLatin1StringView AppLocalizationsEl::languageCode() const { return QLatin1StringView("el"); }
const QString& AppLocalizationsEl::text(MessageKey key) const { return l10n::messageText(4, key); }

QLatin1StringView AppLocalizationsEn::languageCode() const { return QLatin1StringView("en"); }
// English is index 5; the service's initial language loads this class.
const QString& AppLocalizationsEn::text(MessageKey key) const { return l10n::messageText(5, key); }

QLatin1StringView AppLocalizationsEs::languageCode() const { return QLatin1StringView("es"); }
const QString& AppLocalizationsEs::text(MessageKey key) const { return l10n::messageText(6, key); }

QLatin1StringView AppLocalizationsFr::languageCode() const { return QLatin1StringView("fr"); }
const QString& AppLocalizationsFr::text(MessageKey key) const { return l10n::messageText(7, key); }

QLatin1StringView AppLocalizationsId::languageCode() const { return QLatin1StringView("id"); }
const QString& AppLocalizationsId::text(MessageKey key) const { return l10n::messageText(8, key); }

QLatin1StringView AppLocalizationsIt::languageCode() const { return QLatin1StringView("it"); }
const QString& AppLocalizationsIt::text(MessageKey key) const { return l10n::messageText(9, key); }

QLatin1StringView AppLocalizationsNl::languageCode() const { return QLatin1StringView("nl"); }
const QString& AppLocalizationsNl::text(MessageKey key) const { return l10n::messageText(10, key); }

QLatin1StringView AppLocalizationsPl::languageCode() const { return QLatin1StringView("pl"); }
const QString& AppLocalizationsPl::text(MessageKey key) const { return l10n::messageText(11, key); }

QLatin1StringView AppLocalizationsPt::languageCode() const { return QLatin1StringView("pt"); }
// Portuguese, index 12, serves both pt_BR and pt_PT locales, since lookup reads only the language.
const QString& AppLocalizationsPt::text(MessageKey key) const { return l10n::messageText(12, key); }

QLatin1StringView AppLocalizationsRu::languageCode() const { return QLatin1StringView("ru"); }
const QString& AppLocalizationsRu::text(MessageKey key) const { return l10n::messageText(13, key); }

QLatin1StringView AppLocalizationsSk::languageCode() const { return QLatin1StringView("sk"); }
const QString& AppLocalizationsSk::text(MessageKey key) const { return l10n::messageText(14, key); }

QLatin1StringView AppLocalizationsSr::languageCode() const { return QLatin1StringView("sr"); }
// Serbian reads the "sr" table, index 15; no script choice is made here, whatever script the
// locale names.
const QString& AppLocalizationsSr::text(MessageKey key) const { return l10n::messageText(15, key); }

QLatin1StringView AppLocalizationsSv::languageCode() const { return QLatin1StringView("sv"); }
const QString& AppLocalizationsSv::text(MessageKey key) const { return l10n::messageText(16, key); }

QLatin1StringView AppLocalizationsTr::languageCode() const { return QLatin1StringView("tr"); }
// Turkish, index 17, is the code seasonLabel checks for its number-first form.
const QString& AppLocalizationsTr::text(MessageKey key) const { return l10n::messageText(17, key); }

QLatin1StringView AppLocalizationsUk::languageCode() const { return QLatin1StringView("uk"); }
const QString& AppLocalizationsUk::text(MessageKey key) const { return l10n::messageText(18, key); }

QLatin1StringView AppLocalizationsZh::languageCode() const { return QLatin1StringView("zh"); }
// Chinese is the last index, 19, matching the last code in kLanguageCodes and the last switch
// case.
const QString& AppLocalizationsZh::text(MessageKey key) const { return l10n::messageText(19, key); }

}  // namespace vexaro

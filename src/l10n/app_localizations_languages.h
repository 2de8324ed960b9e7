/*
 * Declares the twenty concrete catalogues, one final class per language, each overriding only
 * languageCode() and text() of AppLocalizations. The classes carry no data members, so any two
 * instances of one class behave alike. lookupAppLocalizations creates them and the service owns
 * the current one. All shared behaviour (upper, rightToLeft, seasonLabel and the per-key
 * accessors) comes from the base class and reads these two overrides.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace vexaro {

// One class per language; each answers every key from its own table (no fallback to another
// language).

// Arabic, shown right to left.
class AppLocalizationsAr final : public AppLocalizations {
public:
    // Must return "ar" exactly, because the base's rightToLeft() compares with that string.
    QLatin1StringView languageCode() const override;
    // Returns a reference whose lifetime is that of the catalogue tables, not of this object, so
    // it may outlive the instance.
    const QString& text(MessageKey key) const override;
};

// Bulgarian.
class AppLocalizationsBg final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Danish.
class AppLocalizationsDa final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// German.
class AppLocalizationsDe final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Greek.
class AppLocalizationsEl final : public AppLocalizations {
public:
    // upper() builds a Greek QLocale from this code to get its accent-dropping capitals.
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// English.
class AppLocalizationsEn final : public AppLocalizations {
public:
    // English is the language a fresh LocalizationService loads.
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Spanish.
class AppLocalizationsEs final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// French.
class AppLocalizationsFr final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Indonesian.
class AppLocalizationsId final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Italian.
class AppLocalizationsIt final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Dutch.
class AppLocalizationsNl final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Polish.
class AppLocalizationsPl final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Portuguese.
class AppLocalizationsPt final : public AppLocalizations {
public:
    // Portuguese of Brazil and of Portugal both resolve to this one class.
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Russian.
class AppLocalizationsRu final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Slovak.
class AppLocalizationsSk final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Serbian, Cyrillic script.
class AppLocalizationsSr final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Swedish.
class AppLocalizationsSv final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Turkish.
class AppLocalizationsTr final : public AppLocalizations {
public:
    // Its code "tr" selects Turkish capitalisation in upper() and the number-first form in
    // seasonLabel().
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Ukrainian.
class AppLocalizationsUk final : public AppLocalizations {
public:
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

// Chinese, simplified characters.
class AppLocalizationsZh final : public AppLocalizations {
public:
    // Its code "zh" gives the Chinese season wording; traditional-script locales load this class
    // too.
    QLatin1StringView languageCode() const override;
    const QString& text(MessageKey key) const override;
};

}  // namespace vexaro

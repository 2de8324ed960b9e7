#pragma once

#include "l10n/message_keys.h"

#include <QLatin1StringView>
#include <QLocale>
#include <QString>

#include <memory>
#include <stdexcept>

class QObject;

namespace vexaro {

enum class MessageKey : int {
#define VEXARO_MESSAGE_ENUM(id, key) id,
    VEXARO_MESSAGE_KEYS(VEXARO_MESSAGE_ENUM)
#undef VEXARO_MESSAGE_ENUM
};

inline constexpr int kMessageKeyCount = 0
#define VEXARO_MESSAGE_COUNT(id, key) +1
    VEXARO_MESSAGE_KEYS(VEXARO_MESSAGE_COUNT)
#undef VEXARO_MESSAGE_COUNT
    ;

// The key as the tables spell it ("delete" for MessageKey::delete_).
QLatin1StringView messageKeyName(MessageKey key);

class AppLocalizationsDelegate;

// The message catalogue of one language. Instances hold no state: the language is the class, and
// every text is a constant without placeholders (a screen appends any value itself), except the
// PIN waits, whose number sits inside the sentence as "%1".
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // The catalogue of the active language, as the process's LocalizationService holds it; nullptr
    // when no service exists, which every reader treats as a programming error. `context` is the
    // asking widget or object; all of them share the one application-wide language.
    static const AppLocalizations* of(const QObject* context = nullptr);

    static const AppLocalizationsDelegate& delegate();

    // The language code of the class ("ar" ... "zh").
    virtual QLatin1StringView languageCode() const = 0;

    // The text of `key` in this language.
    virtual const QString& text(MessageKey key) const = 0;

    // `text` in capitals by this language's rules: Turkish keeps the dotted capital I, Greek
    // capitals lose their accents. Labels shown in upper case go through this, never
    // QString::toUpper.
    QString upper(const QString& text) const;

    // Whether this language reads right to left (the window is then laid out mirrored).
    bool rightToLeft() const;
    // A value (a date, a number) joined to this language's text: in a right-to-left language set
    // apart as an isolate, so its digits and signs keep their order and leave the text around alone.
    QString isolatedValue(const QString& value) const;

    // The name of a season that has none of its own: "Season 2", "第 2 季" in Chinese, "2. Sezon" in Turkish.
    QString seasonLabel(const QString& number) const;

    // `label` without its colon (ASCII or full-width) and the spaces before it, so a screen can
    // add " : " and a value without doubling either.
    static QString withoutColon(const QString& label);

    // One read-only text per key, named as the key (keywords take a trailing underscore).
#define VEXARO_MESSAGE_ACCESSOR(id, key) \
    const QString& id() const { return text(MessageKey::id); }
    VEXARO_MESSAGE_KEYS(VEXARO_MESSAGE_ACCESSOR)
#undef VEXARO_MESSAGE_ACCESSOR
};

// The failure of a lookup for a locale outside the twenty languages. The localisation service
// resolves every request to a supported locale first, so normal running never sees it.
class UnsupportedLocaleError : public std::invalid_argument {
public:
    explicit UnsupportedLocaleError(const QLocale& locale);
};

// Loads the catalogue for a locale; stateless, one instance (AppLocalizations::delegate()).
class AppLocalizationsDelegate {
public:
    // True when the locale's language is one of the twenty; script and country are ignored.
    // Deprecated codes arrive already mapped by QLocale ("in" is Indonesian, "iw" Hebrew).
    bool isSupported(const QLocale& locale) const;

    // A new instance from lookupAppLocalizations(); complete at once.
    std::unique_ptr<AppLocalizations> load(const QLocale& locale) const;
};

// A new instance of the language class for the locale's language; any country or script gives
// the same class ("pt_BR" and "pt_PT" both Portuguese, every "zh" simplified, every "sr" Cyrillic).
// Throws UnsupportedLocaleError for any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);

}  // namespace vexaro

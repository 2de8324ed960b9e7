#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexaro::views {

// The interface languages, in the order the locale list offers them.
const QStringList& supportedLanguageCodes();

// The language the application starts in: a non-empty stored code as it stands; else the
// system's language when it is one of the twenty; else "en". `system` is absent when the system
// locale could not be read. Obsolete codes of the system ("in" for Indonesian) count as their
// current ones.
QString chooseStartupLanguage(const QString& storedCode, const std::optional<QLocale>& system);

// The language code of a system locale as the toolkit reports it ("de", "id", "pt"); "" when it
// names no language.
QString systemLanguageCode(const QLocale& system);

// The code a host takes from the language holder: its choice when there is one, else the
// start-up code, lower-cased.
QString interfaceLanguageCode(const QString& selectedCode, const QString& startupCode);

}  // namespace vexaro::views

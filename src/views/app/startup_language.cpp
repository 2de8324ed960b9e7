/*
 * Chooses the start-up language from a stored code, the system locale and a fixed list of twenty
 * codes, and derives the code the interface shows.
 */
#include "views/app/startup_language.h"

namespace vexaro::views {

const QStringList& supportedLanguageCodes() {
    // Built once, on the first call, as a function-local static.
    static const QStringList codes = {
        QStringLiteral("ar"), QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("tr"),
        QStringLiteral("el"), QStringLiteral("sk"), QStringLiteral("da"), QStringLiteral("en"),
        QStringLiteral("it"), QStringLiteral("sr"), QStringLiteral("de"), QStringLiteral("pl"),
        QStringLiteral("pt"), QStringLiteral("bg"), QStringLiteral("uk"), QStringLiteral("nl"),
        QStringLiteral("id"), QStringLiteral("ru"), QStringLiteral("sv"), QStringLiteral("zh"),
    };
    return codes;
}

QString systemLanguageCode(const QLocale& system) {
    const QLocale::Language language = system.language();
    // AnyLanguage and C name no language and map to "", which is not in the list and so falls back
    // to "en".
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return QString();
    // QLocale already maps the obsolete codes ("in" to Indonesian, "iw" to Hebrew).
    return QLocale::languageToCode(language, QLocale::ISO639Part1).toLower();
}

QString chooseStartupLanguage(const QString& storedCode, const std::optional<QLocale>& system) {
    // A stored code is returned unchecked against the list and not lower-cased. Example: no stored
    // code and a pt_BR locale give "pt", which is listed; ja_JP gives "ja", which is not, so "en".
    if (!storedCode.isEmpty())
        return storedCode;
    const QString code = system ? systemLanguageCode(*system) : QString();
    return supportedLanguageCodes().contains(code) ? code : QStringLiteral("en");
}

QString interfaceLanguageCode(const QString& selectedCode, const QString& startupCode) {
    // Lower-casing applies to whichever code is picked: selected "" and start-up "DE" give "de".
    return (selectedCode.isEmpty() ? startupCode : selectedCode).toLower();
}

}  // namespace vexaro::views

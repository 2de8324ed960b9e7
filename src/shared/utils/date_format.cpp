/*
 * Converts date-format patterns into Qt's format letters one run of equal letters at a time, and
 * formats moments with them in a locale picked from a language code. In Arabic, Persian and Urdu,
 * unquoted commas become the Arabic comma. The clock's pattern comes from a callback held in a
 * function-local static.
 */
#include "shared/utils/date_format.h"

#include <QLocale>

namespace vexaro::dates {

namespace {
std::function<QString()>& clockFormatSource() {
    static std::function<QString()> source;
    return source;
}
}  // namespace

QString toQtPattern(const QString& pattern) {
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        // run counts the repeats of c, so "EEEE" is one run of 4 and maps to "dddd".
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == QLatin1Char('\'')) {
            // Quoted literal, kept quoted; '' is a quote.
            qsizetype j = i + 1;
            out += QLatin1Char('\'');
            while (j < pattern.size()) {
                if (pattern[j] == QLatin1Char('\'')) {
                    if (j + 1 < pattern.size() && pattern[j + 1] == QLatin1Char('\'')) {
                        out += QStringLiteral("''");
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += pattern[j++];
            }
            out += QLatin1Char('\'');
            // Skips the closing quote; an unterminated literal runs to the end of the pattern and
            // is closed in the output.
            i = j + 1;
            continue;
        }
        switch (c.unicode()) {
        case 'E':  // weekday name: 1-3 short, 4 long
            out += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        case 'a': out += QStringLiteral("AP"); break;
        // Any count but 2 gives the four-digit year: "y" and "yyy" both become "yyyy".
        case 'y': out += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
        case 'H':
        case 'h':
        case 'm':
        case 's':
        case 'd':
        case 'M': out += QString(run, c); break;
        // Fractional seconds are capped at three digits: "SSSSSS" becomes "zzz".
        case 'S': out += QString(std::min<qsizetype>(run, 3), QLatin1Char('z')); break;
        default:
            // Unhandled letters are quoted so Qt prints them literally: "G" becomes "'G'".
            if (c.isLetter())
                out += QLatin1Char('\'') + QString(run, c) + QLatin1Char('\'');
            else
                out += QString(run, c);
            break;
        }
        i += run;
    }
    return out;
}

QString formatDate(const QDateTime& moment, const QString& pattern, const QString& languageCode) {
    if (!moment.isValid())
        return {};
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    if (!languageCode.isEmpty()) {
        const QLocale asked(languageCode);
        // A code QLocale cannot parse gives the C locale, so English of the United States is kept.
        if (asked.language() != QLocale::C && asked.language() != QLocale::AnyLanguage)
            locale = asked;
    }
    QString qtPattern = toQtPattern(pattern);
    // Arabic script writes its own comma ("،"); the pattern's commas (not those quoted) follow it.
    if (locale.language() == QLocale::Arabic || locale.language() == QLocale::Persian ||
        locale.language() == QLocale::Urdu) {
        bool quoted = false;
        // quoted flips at each quote, so a comma inside a literal such as "','" stays; a doubled
        // quote flips twice and leaves the state as it was.
        for (QChar& c : qtPattern) {
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            else if (c == QLatin1Char(',') && !quoted)
                c = QChar(0x060C);
        }
    }
    return locale.toString(moment, qtPattern);
}

QString clockTimeFormat() {
    const auto& source = clockFormatSource();
    return source ? source() : QStringLiteral("hh:mm a");
}

void setClockTimeFormatSource(std::function<QString()> source) {
    clockFormatSource() = std::move(source);
}

}  // namespace vexaro::dates

#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace vexaro::dates {

// Formats with a date-format pattern ("EEEE, MMM d, yyyy", "hh:mm a") in the locale of a
// language code; an unknown or empty code uses English of the United States.
QString formatDate(const QDateTime& moment, const QString& pattern,
                   const QString& languageCode = QString());
// The same pattern in Qt's letters ("EEEE" -> "dddd", "a" -> "AP"); quoted text is kept.
QString toQtPattern(const QString& pattern);

// The time-of-day pattern the clocks use: what the installed source gives (the stored setting,
// installed with the utility repository), else "hh:mm a".
QString clockTimeFormat();
void setClockTimeFormatSource(std::function<QString()> source);

}  // namespace vexaro::dates

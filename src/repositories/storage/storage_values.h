#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexaro {

// How values are written as texts in the boxes. Every stored value is a text.
namespace storage_values {

// Id lists: joined by ",", the empty text is the empty list, parts taken as they are. An id
// holding "," (or "%") is percent-encoded so it cannot split into two; other ids are stored
// exactly as written.
QString joinIds(const QStringList& ids);
QStringList splitIds(const QString& text);

// Flags: "1" / "0". Absent or empty gives `fallback`; any other text is off.
QString flagText(bool on);
bool parseFlag(const QString& text, bool fallback);

// Colours: the decimal text of the 32-bit ARGB value.
QString colorText(quint32 argb);
quint32 parseColor(const QString& text, quint32 fallback);

// Real numbers as decimal text with at least one decimal ("40.0", "0.25").
QString realText(double value);
double parseReal(const QString& text, double fallback);
int parseInt(const QString& text, int fallback);

// The catalogue refresh stamp, "yyyy-MM-dd HH" in local time.
QString updateStamp(const QDateTime& local);
std::optional<QDateTime> parseUpdateStamp(const QString& text);

// Continue-watching entries: "<id>-<fraction>" with two decimals; for episodes the id is
// "<series id>:<episode id>". An entry belongs to the id before its first "-".
QString continueWatchEntry(const QString& id, double fraction);
QString continueWatchOwner(const QString& entry);
// The fraction of an entry; nothing when it has none or it is no number.
std::optional<double> continueWatchFraction(const QString& entry);

}  // namespace storage_values
}  // namespace vexaro

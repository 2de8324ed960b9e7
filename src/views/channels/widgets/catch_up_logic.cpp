/*
 * Derives the catch-up screen's days and per-day programme lists from a guide. Start and stop
 * texts are parsed as epoch seconds and turned into dates in the given time zone. guideDays and
 * dayPrograms both skip null entries and starts that do not parse. dayPrograms also keeps a
 * programme that is on air at `now`, whatever its date.
 */
#include "views/channels/widgets/catch_up_logic.h"

#include <QDateTime>
#include <QSet>

namespace vexaro::catchup {

std::optional<qint64> secondsOf(const QString& text) {
    bool ok = false;
    // toLongLong clears ok for empty, non-numeric or out-of-range text, and all of these give
    // nullopt.
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString dayOf(const ProgramModel& program, const QTimeZone& zone) {
    const std::optional<qint64> start = secondsOf(program.start);
    if (!start)
        return {};
    return QDateTime::fromSecsSinceEpoch(*start, zone).toString(QStringLiteral("yyyy-MM-dd"));
}

QStringList guideDays(const QList<ProgramModelPtr>& programs, const QTimeZone& zone) {
    QStringList days;
    // The set makes repeat checks cheap, while the list keeps the order in which days first
    // appear.
    QSet<QString> seen;
    for (const ProgramModelPtr& p : programs) {
        if (!p)
            continue;
        const QString day = dayOf(*p, zone);
        if (day.isEmpty() || seen.contains(day))
            continue;
        seen.insert(day);
        days.append(day);
    }
    return days;
}

int todayIndex(const QStringList& days, qint64 now, const QTimeZone& zone) {
    const int i = int(days.indexOf(
        QDateTime::fromSecsSinceEpoch(now, zone).toString(QStringLiteral("yyyy-MM-dd"))));
    // When today is missing, for instance in a guide of past days only, the first day is chosen.
    return i < 0 ? 0 : i;
}

bool onAir(const ProgramModel& program, qint64 now) {
    const std::optional<qint64> start = secondsOf(program.start);
    const std::optional<qint64> stop = secondsOf(program.stop);
    // Both bounds are strict: a programme starting exactly at `now` is not on air yet, and one
    // stopping at `now` is over.
    return start && stop && *start < now && now < *stop;
}

QList<ProgramModelPtr> dayPrograms(const QList<ProgramModelPtr>& programs, const QString& day,
                                   qint64 now, const QTimeZone& zone) {
    QList<ProgramModelPtr> out;
    if (day.isEmpty())
        return out;
    for (const ProgramModelPtr& p : programs) {
        if (!p)
            continue;
        const QString starts = dayOf(*p, zone);
        if (starts.isEmpty())
            continue;
        // A programme from 23:30 on day D to 00:30 is listed under D, and at 00:10 on D+1 it is
        // also listed under every other day, because it is on air.
        if (starts == day || onAir(*p, now))
            out.append(p);
    }
    return out;
}

}  // namespace vexaro::catchup

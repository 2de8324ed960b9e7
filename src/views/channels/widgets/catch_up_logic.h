#pragma once

// What the catch-up screen lists, worked out from a channel's guide without any widget: the days
// the guide covers and the programmes of one day. Pure functions.

#include "models/program_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace vexaro::catchup {

// Epoch seconds of a guide time ("1700000000"); none when the text is not a whole number.
std::optional<qint64> secondsOf(const QString& text);

// The local date ("yyyy-MM-dd") on which the programme starts; "" when its start does not parse.
QString dayOf(const ProgramModel& program, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The dates of the programme starts, each once, in the order they first occur in the guide.
// Programmes whose start does not parse add no day.
QStringList guideDays(const QList<ProgramModelPtr>& programs,
                      const QTimeZone& zone = QTimeZone::systemTimeZone());

// The position of today's date among the days, else 0 (the first day).
int todayIndex(const QStringList& days, qint64 now,
               const QTimeZone& zone = QTimeZone::systemTimeZone());

// Whether the programme is on air at `now`: start < now < stop (times that do not parse: no).
bool onAir(const ProgramModel& program, qint64 now);

// The programmes, in the guide's order, that start on `day` or are on air at `now`; the one on
// air is thus listed under every day. Null entries and unparsable starts are skipped.
QList<ProgramModelPtr> dayPrograms(const QList<ProgramModelPtr>& programs, const QString& day,
                                   qint64 now, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace vexaro::catchup

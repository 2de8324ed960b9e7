#pragma once

#include "models/content_model.h"
#include "models/episod_model.h"
#include "models/season_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace vexaro {

// Seasons and episodes from a series-information reply, marked from the playlist's lists. A
// season, season group or episode that cannot be read is left out (a group whose season would be
// made from a key that is no integer among them). Throws std::runtime_error when the reply has no
// episodes, or another shape, or nothing in it can be read but such items.
// `seasonLabel` names a season the reply gives no name ("Season 2").
// Pure and linear in the size of the reply: a holder may run it on a worker.
struct EpisodsReading {
    QList<SeasonModelPtr> seasons;
    QList<EpisodModelPtr> episods;
    // The seasons made for keys the reply gives no season for, each with its key: those
    // `seasonLabel` named.
    QList<std::pair<SeasonModelPtr, QString>> madeSeasons;
};
EpisodsReading readEpisods(const ContentModel& series, const QJsonObject& info,
                           const QStringList& favorites, const QStringList& watched,
                           const QStringList& continueEntries,
                           const std::function<QString(const QString& number)>& seasonLabel);

}  // namespace vexaro

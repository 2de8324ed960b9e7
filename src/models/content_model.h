#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

#include "models/episod_model.h"
#include "models/season_model.h"
#include "models/sparse_list.h"

namespace vexaro {

// A movie or a series; `liked`, `watched` and `progress` are set in place. `seasons` and
// `episods` are filled only for series of a plain M3U playlist: a pointer each in the others
// (300,000 items of a large catalogue).
struct ContentModel {
    QString id;
    QString categoryId;
    QString title;
    QString icon;
    QString rating;
    QString extension;
    QString added;
    QString m3uUrl;
    QString trailer;
    QString tmdb;
    bool liked = false;
    bool watched = false;
    double progress = 0.0;
    SparseList<SeasonModelPtr> seasons;
    SparseList<EpisodModelPtr> episods;

    static std::shared_ptr<ContentModel> fromJson(const QJsonObject& json);
};
using ContentModelPtr = std::shared_ptr<ContentModel>;

}  // namespace vexaro

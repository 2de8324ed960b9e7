#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vexaro {

// One episode of a series; `liked`, `watched` and `progress` are set in place.
struct EpisodModel {
    QString id;
    QString seriesId;
    QString title;
    QString icon;
    QString season;
    QString extension;
    QString m3uUrl;
    QString duration;
    bool liked = false;
    bool watched = false;
    double progress = 0.0;

    static std::shared_ptr<EpisodModel> fromJson(const QJsonObject& json);
};
using EpisodModelPtr = std::shared_ptr<EpisodModel>;

}  // namespace vexaro

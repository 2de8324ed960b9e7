#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vexaro {

// One film of a person, from TMDB.
struct CastMovieModel {
    QString id;
    QString title;
    QString icon;
    QString overview;
    QString releaseDate;
    QString key;
    QString voteAverage;

    static std::shared_ptr<CastMovieModel> fromJson(const QJsonObject& json);
};
using CastMovieModelPtr = std::shared_ptr<CastMovieModel>;

}  // namespace vexaro

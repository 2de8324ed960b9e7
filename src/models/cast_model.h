#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vexaro {

// A cast member, from TMDB. `icon` is the full picture URL.
struct CastModel {
    QString id;
    QString name;
    QString icon;

    static std::shared_ptr<CastModel> fromJson(const QJsonObject& json);
};
using CastModelPtr = std::shared_ptr<CastModel>;

// The TMDB picture service address in front of every picture path (build setting TMDB_IMAGE_URL).
QString tmdbImageBase();
// The address of a TMDB picture at the cards' size; "" without a file, so nothing is asked for.
QString tmdbPictureUrl(const QString& file);

}  // namespace vexaro

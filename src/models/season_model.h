#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vexaro {

// One season of a series.
struct SeasonModel {
    QString title;
    QString icon;
    QString seasonNumber;

    static std::shared_ptr<SeasonModel> fromJson(const QJsonObject& json);
};
using SeasonModelPtr = std::shared_ptr<SeasonModel>;

}  // namespace vexaro

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vexaro {

// A category of channels, movies or series.
struct CategoryModel {
    QString id;
    QString title;

    static std::shared_ptr<CategoryModel> fromJson(const QJsonObject& json);
};
using CategoryModelPtr = std::shared_ptr<CategoryModel>;

}  // namespace vexaro

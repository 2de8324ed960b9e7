#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vexaro {

// One programme-guide entry. `title` and `description` hold the Base64 text the provider sent;
// `start` and `stop` are epoch seconds as decimal text.
struct ProgramModel {
    QString id;
    QString title;
    QString start;
    QString stop;
    QString description;
    bool hasArchive = false;

    // Null when "description" is missing.
    static std::shared_ptr<ProgramModel> fromJson(const QJsonObject& json);
};
using ProgramModelPtr = std::shared_ptr<ProgramModel>;

}  // namespace vexaro

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vexaro {

// One playlist of the device, as the portal keeps it.
struct PlayListModel {
    QString id;
    QString url;
    QString title;
    bool isProtect = false;
    bool isDemo = false;

    // Null when the map cannot be read (no usable "url", a non-flag flag).
    static std::shared_ptr<PlayListModel> fromJson(const QJsonObject& json);
};
using PlayListModelPtr = std::shared_ptr<PlayListModel>;

}  // namespace vexaro

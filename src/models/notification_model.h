#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

#include <QStringList>

namespace vexaro {

// A portal notification; `deviceTypes` names the application types it is meant for.
struct NotificationModel {
    QString id;
    QString title;
    QStringList deviceTypes;

    static std::shared_ptr<NotificationModel> fromJson(const QJsonObject& json);
};
using NotificationModelPtr = std::shared_ptr<NotificationModel>;

}  // namespace vexaro

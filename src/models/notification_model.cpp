/*
 * Builds a NotificationModel from one map. An unusable field type, such as a device_types that is
 * not a list of texts, makes the result null.
 */
#include "models/notification_model.h"

#include "models/json_reader.h"

namespace vexaro {

std::shared_ptr<NotificationModel> NotificationModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<NotificationModel>();
    m->id = r.textOf("_id");
    // An absent title gives "Unknown", but an empty one stays empty.
    m->title = r.textOf("title", QStringLiteral("Unknown"));
    m->deviceTypes = r.textListOr("device_types");
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

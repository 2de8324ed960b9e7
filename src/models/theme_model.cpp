/*
 * Builds a ThemeModel from a portal map and writes it out again under different key names.
 */
#include "models/theme_model.h"

#include "models/json_reader.h"

namespace vexaro {

std::shared_ptr<ThemeModel> ThemeModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<ThemeModel>();
    m->id = r.requiredText("theme_id");
    m->image = r.requiredText("url");
    m->modalColor = r.textOr("modal_color", QString());
    return r.ok() ? m : nullptr;
}

// These keys differ from the theme_id and url that fromJson reads, so this map does not read back
// through fromJson.
QJsonObject ThemeModel::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("image"), image},
                       {QStringLiteral("modal_color"), modalColor}};
}

}  // namespace vexaro

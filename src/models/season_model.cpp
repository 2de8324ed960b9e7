/*
 * Builds a SeasonModel from one map. An absent cover gives empty text, while a boolean, array or
 * object field makes the result null.
 */
#include "models/season_model.h"

#include "models/json_reader.h"

namespace vexaro {

std::shared_ptr<SeasonModel> SeasonModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<SeasonModel>();
    m->title = r.title("name");
    m->icon = r.textOr("cover", QString());
    m->seasonNumber = r.textOf("season_number");
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

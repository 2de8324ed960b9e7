/*
 * Builds a PlayListModel from one map. The url must be text or a number, and a flag that is
 * present must be a boolean, or the result is null.
 */
#include "models/play_list_model.h"

#include "models/json_reader.h"

namespace vexaro {

std::shared_ptr<PlayListModel> PlayListModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<PlayListModel>();
    m->id = r.textOf("_id");
    m->url = r.requiredText("url");
    m->title = r.title("playlist_name");
    m->isProtect = r.flagOr("is_protect", false);
    m->isDemo = r.flagOr("is_demo", false);
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

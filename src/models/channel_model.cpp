/*
 * Builds a live channel from JSON, or nullptr when the reader reports a failure.
 */
#include "models/channel_model.h"

#include "models/json_reader.h"

namespace vexaro {

std::shared_ptr<ChannelModel> ChannelModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<ChannelModel>();
    // The id comes from "stream_id", not "id".
    m->id = r.textOf("stream_id");
    // Every '=' is removed from the title.
    m->title = r.title("name").remove(QLatin1Char('='));
    m->icon = r.textOr("stream_icon", QString());
    // Without a container extension, "ts" is assumed.
    m->extension = r.textOr("container_extension", QStringLiteral("ts"));
    m->tvArchive = r.isNumberOne("tv_archive");
    // The category id is read with an empty default.
    m->categoryId = r.textOf("category_id", QString());
    m->m3uUrl = r.textOr("m3u_url", QString());
    m->liked = r.flagOr("liked", false);
    m->watched = r.flagOr("watched", false);
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

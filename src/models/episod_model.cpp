/*
 * Builds one episode from JSON, filling defaults for optional fields, or returns nullptr when the
 * reader reports a failure.
 */
#include "models/episod_model.h"

#include "models/json_reader.h"

namespace vexaro {

std::shared_ptr<EpisodModel> EpisodModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<EpisodModel>();
    m->id = r.textOf("id");
    m->seriesId = r.textOf("series_id");
    m->title = r.title("title");
    // The picture comes from "movie_image", with an empty default.
    m->icon = r.textOr("movie_image", QString());
    // Without a season, "1" is passed as the default.
    m->season = r.textOf("season", QStringLiteral("1"));
    // Without a container extension, "mp4" is assumed.
    m->extension = r.textOr("container_extension", QStringLiteral("mp4"));
    m->m3uUrl = r.textOr("m3u_url", QString());
    m->duration = r.textOr("duration", QString());
    m->liked = r.flagOr("liked", false);
    m->watched = r.flagOr("watched", false);
    // Progress defaults to 0.0 when absent.
    m->progress = r.realOr("progress", 0.0);
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

/*
 * Builds a movie or series from JSON, filling defaults for optional fields, or returns nullptr
 * when the reader reports a failure; seasons and episods are left empty here.
 */
#include "models/content_model.h"

#include "models/json_reader.h"

namespace vexaro {

std::shared_ptr<ContentModel> ContentModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<ContentModel>();
    m->id = r.textOf("id");
    m->categoryId = r.textOf("category_id", QString());
    m->title = r.title("title");
    m->icon = r.textOr("icon", QString());
    // Rating stays text, with "0.0" given as its default.
    m->rating = r.textOr("rating", QStringLiteral("0.0"));
    m->extension = r.textOr("extension", QString());
    m->added = r.textOf("added", QString());
    // An absent or empty "added" becomes "0", so the field is never empty text.
    if (m->added.isEmpty())
        m->added = QStringLiteral("0");
    m->m3uUrl = r.textOr("m3u_url", QString());
    m->trailer = r.textOr("trailer", QString());
    m->tmdb = r.textOf("tmdb", QString());
    m->liked = r.flagOr("liked", false);
    m->watched = r.flagOr("watched", false);
    // Progress defaults to 0.0 when absent.
    m->progress = r.realOr("progress", 0.0);
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

/*
 * Builds a cast member from TMDB JSON, turning its profile path into a full picture address behind
 * the TMDB_IMAGE_URL setting.
 */
#include "models/cast_model.h"

#include "models/json_reader.h"

#include "shared/config/env_config.h"

namespace vexaro {

QString tmdbImageBase() { return EnvConfig::instance().value(QStringLiteral("TMDB_IMAGE_URL")); }

QString tmdbPictureUrl(const QString& file) {
    if (file.isEmpty())
        return {};
    // The file is appended as is: "/a.jpg" gives the base + "/t/p/w220_and_h330_face/a.jpg".
    return tmdbImageBase() + QStringLiteral("/t/p/w220_and_h330_face") + file;
}

std::shared_ptr<CastModel> CastModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<CastModel>();
    m->id = r.textOf("id");
    m->name = r.textOr("name", QString());
    m->icon = tmdbPictureUrl(r.textOr("profile_path", QString()));
    // Callers get nullptr whenever the reader reports a failure, so each result must be checked.
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

/*
 * Builds one film of a person from TMDB JSON, with the poster path made into a full picture
 * address, or nullptr when the reader reports a failure.
 */
#include "models/cast_movie_model.h"

#include "models/json_reader.h"

#include "models/cast_model.h"

namespace vexaro {

std::shared_ptr<CastMovieModel> CastMovieModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<CastMovieModel>();
    m->id = r.textOf("id");
    m->title = r.textOr("title", QString());
    // A missing poster path leaves icon empty, so no picture is requested.
    m->icon = tmdbPictureUrl(r.textOr("poster_path", QString()));
    m->overview = r.textOr("overview", QString());
    m->releaseDate = r.textOr("release_date", QString());
    m->key = r.textOr("key", QString());
    // vote_average is kept as text, with "0.0" passed as its default.
    m->voteAverage = r.textOf("vote_average", QStringLiteral("0.0"));
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

#include "models/cast_model.h"
#include "models/cast_movie_model.h"

namespace vexaro {

// TMDB answers to models: an object whose "cast" lists the entries, in their order (a movie's
// cast, or a person's films); an entry that is no object or cannot be read (a bad token, bad UTF-8
// or deep nesting in it) is dropped alone. An empty list when "cast" is absent or no list;
// nothing when the answer is no JSON object. Pure and thread-safe, linear in the size of the
// answer: callers run it on a worker (a cast list can hold 100,000 entries).
std::optional<QList<CastModelPtr>> castMembersFromJson(QByteArray json);
std::optional<QList<CastMovieModelPtr>> castMoviesFromJson(QByteArray json);

}  // namespace vexaro

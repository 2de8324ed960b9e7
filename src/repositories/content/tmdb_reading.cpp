#include "repositories/content/tmdb_reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "repositories/content/json_salvage.h"
#include "repositories/content/provider_lists.h"

namespace vexaro {

namespace {

template <typename Model>
std::optional<QList<std::shared_ptr<Model>>> castFromJson(QByteArray json) {
    // Vote averages such as 7.0 are shown as written.
    const std::optional<QJsonDocument> document = jsonKeepingNumberText(json);
    QList<std::shared_ptr<Model>> out;
    // An entry that is no object or holds a value of the wrong type is dropped alone.
    auto add = [&](const QJsonValue& item) {
        if (!item.isObject())
            return;
        if (auto model = Model::fromJson(item.toObject()))
            out.append(std::move(model));
    };
    if (!document) {
        // An answer the reader refused (a bad token, bad UTF-8 or deep nesting in one entry):
        // its entries read one by one.
        const std::optional<SalvagedList> salvaged = salvageList(json, "cast");
        if (!salvaged)
            return std::nullopt;
        for (const QByteArrayView element : salvaged->elements) {
            const std::optional<QJsonDocument> one = jsonKeepingNumberText(element.toByteArray());
            if (one && one->isObject())
                add(one->object());
        }
        return out;
    }
    json = QByteArray();
    if (!document->isObject())
        return std::nullopt;
    const QJsonValue cast = document->object().value(QLatin1String("cast"));
    if (!cast.isArray())
        return out;
    const QJsonArray entries = cast.toArray();
    out.reserve(entries.size());
    for (const QJsonValue& item : entries)
        add(item);
    return out;
}

}  // namespace

std::optional<QList<CastModelPtr>> castMembersFromJson(QByteArray json) {
    return castFromJson<CastModel>(std::move(json));
}

std::optional<QList<CastMovieModelPtr>> castMoviesFromJson(QByteArray json) {
    return castFromJson<CastMovieModel>(std::move(json));
}

}  // namespace vexaro

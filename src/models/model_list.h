#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <memory>

namespace vexaro {

// Reads every map of `array` with `Model::fromJson`. An item that cannot be read (not a map, or a
// field of an unusable type) is dropped alone; the rest of the list is kept.
template <typename Model>
QList<std::shared_ptr<Model>> modelsFromJson(const QJsonArray& array) {
    QList<std::shared_ptr<Model>> out;
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isObject())
            continue;
        if (auto model = Model::fromJson(item.toObject()))
            out.append(std::move(model));
    }
    return out;
}

}  // namespace vexaro

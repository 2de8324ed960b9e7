/*
 * Builds a category from JSON, returning nullptr when the reader reports a failure.
 */
#include "models/category_model.h"

#include "models/json_reader.h"

namespace vexaro {

std::shared_ptr<CategoryModel> CategoryModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<CategoryModel>();
    m->id = r.textOf("id");
    m->title = r.title("title");
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

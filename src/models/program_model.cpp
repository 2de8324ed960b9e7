/*
 * Builds a ProgramModel from one map. The result is null when description is absent or any field
 * has an unusable type.
 */
#include "models/program_model.h"

#include "models/json_reader.h"

namespace vexaro {

std::shared_ptr<ProgramModel> ProgramModel::fromJson(const QJsonObject& json) {
    JsonReader r(json);
    auto m = std::make_shared<ProgramModel>();
    m->id = r.textOf("id");
    m->title = r.title("title");
    m->start = r.textOf("start_timestamp");
    m->stop = r.textOf("stop_timestamp");
    m->description = r.requiredText("description");
    // Only text equal to "1" counts. A boolean true gives "true" and so reads as no archive.
    m->hasArchive = r.textOf("has_archive", QStringLiteral("0")) == QLatin1String("1");
    return r.ok() ? m : nullptr;
}

}  // namespace vexaro

#include "repositories/content/program_guide.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "models/json_reader.h"

namespace vexaro {

namespace {

std::optional<qint64> epochOf(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QDateTime local = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!local.isValid())
        return std::nullopt;
    return local.toSecsSinceEpoch();
}

}  // namespace

ProgramGuide programGuideFromJson(const QByteArray& json, qint64 timeOffset, qint64 now) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const std::optional<QJsonArray> listings =
        listItems(document.object().value(QLatin1String("epg_listings")));
    if (!listings)
        return {};

    ProgramGuide guide;
    guide.listed = true;
    // A listing that cannot be read costs only itself.
    for (const QJsonValue& item : *listings) {
        if (!item.isObject())
            continue;
        QJsonObject listing = item.toObject();
        const auto start = epochOf(listing.value(QLatin1String("start")));
        const auto stop = epochOf(listing.value(QLatin1String("end")));
        if (!start || !stop)
            continue;
        listing.insert(QLatin1String("start_timestamp"), QString::number(*start + timeOffset));
        listing.insert(QLatin1String("stop_timestamp"), QString::number(*stop + timeOffset));
        auto program = ProgramModel::fromJson(listing);
        if (!program)
            continue;
        if (!guide.currentProgram && *start + timeOffset < now && now < *stop + timeOffset)
            guide.currentProgram = program;
        guide.programs.append(std::move(program));
    }
    return guide;
}

}  // namespace vexaro

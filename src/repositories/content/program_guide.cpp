#include "repositories/content/program_guide.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "models/json_reader.h"
#include "repositories/content/json_salvage.h"
#include "shared/utils/json_string.h"

namespace vexaro {

namespace {

std::optional<qint64> epochOf(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QDateTime local =
        QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!local.isValid())
        return std::nullopt;
    return local.toSecsSinceEpoch();
}

}  // namespace

ProgramGuide programGuideFromJson(const QByteArray& answer, qint64 timeOffset, qint64 now) {
    ProgramGuide guide;
    // Shared, and copied only when a lone surrogate escape is rewritten.
    QByteArray json = answer;
    mendLoneSurrogates(json);
    // A listing that is no object, lacks a readable start or end or holds a value of the wrong
    // type is dropped alone: the others still make the guide.
    auto add = [&](const QJsonValue& item) {
        if (!item.isObject())
            return;
        QJsonObject listing = item.toObject();
        const auto start = epochOf(listing.value(QLatin1String("start")));
        const auto stop = epochOf(listing.value(QLatin1String("end")));
        if (!start || !stop)
            return;
        listing.insert(QLatin1String("start_timestamp"), QString::number(*start + timeOffset));
        listing.insert(QLatin1String("stop_timestamp"), QString::number(*stop + timeOffset));
        auto program = ProgramModel::fromJson(listing);
        if (!program)
            return;
        if (!guide.currentProgram && *start + timeOffset < now && now < *stop + timeOffset)
            guide.currentProgram = program;
        guide.programs.append(std::move(program));
    };

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error == QJsonParseError::NoError) {
        if (!document.isObject())
            return {};
        // A list, or PHP's object form of one.
        const std::optional<QJsonArray> listings =
            listItems(document.object().value(QLatin1String("epg_listings")));
        if (!listings)
            return {};
        guide.listed = true;
        for (const QJsonValue& item : *listings)
            add(item);
        return guide;
    }
    // An answer the document reader refused (a bad token, bad UTF-8 or deep nesting in one
    // listing): its listings read one by one.
    const std::optional<SalvagedList> salvaged = salvageList(json, "epg_listings");
    if (!salvaged || !salvaged->found)
        return {};
    guide.listed = true;
    for (const QByteArrayView element : salvaged->elements) {
        const QJsonDocument one = QJsonDocument::fromJson(element.toByteArray(), &error);
        if (error.error == QJsonParseError::NoError && one.isObject())
            add(one.object());
    }
    return guide;
}

}  // namespace vexaro

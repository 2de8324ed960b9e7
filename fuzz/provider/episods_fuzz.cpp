// Any bytes as a series information answer: read as the details page reads it, its members
// salvaged one by one when the whole is refused, then into seasons and episodes; only the
// reader's own refusal (std::runtime_error) may end it. An answer the document reader takes is
// that document, salvage or not.
#include "blocs/episods/episods_reading.h"
#include "repositories/content/provider_lists.h"

#include <cstdlib>
#include <stdexcept>

using namespace vexaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonDocument> document = jsonKeepingNumberText(text);
    const std::optional<QJsonObject> info = seriesInfoFromJson(text);
    if (document && (document->isObject() ? info != document->object() : info.has_value()))
        std::abort();
    if (!info)
        return 0;
    ContentModel series;
    series.id = QStringLiteral("s1");
    series.title = QStringLiteral("Show");
    const QStringList favorites{QStringLiteral("s1-1")}, watched{QStringLiteral("s1-2")},
        resume{QStringLiteral("s1:1-0.5"), QStringLiteral("s1")};
    try {
        (void)readEpisods(series, *info, favorites, watched, resume,
                          [](const QString& number) { return QStringLiteral("Season ") + number; });
    } catch (const std::runtime_error&) {}
    return 0;
}

// Any bytes as a series information answer: read as the details page reads it, then into
// seasons and episodes; only the reader's own refusal (std::runtime_error) may end it.
#include "blocs/episods/episods_reading.h"
#include "repositories/content/provider_lists.h"

#include <stdexcept>

using namespace vexaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonDocument> document = jsonKeepingNumberText(text);
    if (!document || !document->isObject())
        return 0;
    ContentModel series;
    series.id = QStringLiteral("s1");
    series.title = QStringLiteral("Show");
    const QStringList favorites{QStringLiteral("s1-1")}, watched{QStringLiteral("s1-2")},
        resume{QStringLiteral("s1:1-0.5"), QStringLiteral("s1")};
    try {
        (void)readEpisods(series, document->object(), favorites, watched, resume,
                          [](const QString& number) { return QStringLiteral("Season ") + number; });
    } catch (const std::runtime_error&) {
    }
    return 0;
}

#pragma once

#include <QByteArray>

#include "repositories/content/content_repository.h"

namespace vexaro {

// The provider's guide answer (a JSON object with "epg_listings", a list or PHP's object form of
// one) to models. Start and end are the provider's wall-clock texts read as local time plus
// `timeOffset`; `now` is in epoch seconds. A bad listing is dropped alone. Pure and thread-safe.
ProgramGuide programGuideFromJson(const QByteArray& json, qint64 timeOffset, qint64 now);

}  // namespace vexaro

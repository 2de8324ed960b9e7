#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "repositories/content/m3u_parser.h"
#include "shared/utils/contents_type.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace vexaro {

// What ContentBloc needs of the catalogue service of the selected playlist. The composition
// root hands it the ContentRepository's adapter; tests hand it a fake. Each call answers empty
// lists when the provider or the list cannot be had; a throw means a fault of the call itself.
class ContentSource {
public:
    virtual ~ContentSource() = default;

    // Binds the calls of the load that starts now to the playlist selected now, and cancels
    // the load before it. The answer tells whether this load has been replaced since; an
    // empty one means the source keeps no such binding.
    virtual std::function<bool()> beginLoad() { return {}; }

    // The whole catalogue of a plain M3U playlist.
    virtual QCoro::Task<M3UCatalogue> parseM3U(QString url) = 0;
    // The provider's categories of `movie`, `series` or `channel`, led by the special ones.
    virtual QCoro::Task<QList<CategoryModelPtr>> getCategories(ContentsType type) = 0;
    // All movies (`movie`) or all series (`series`).
    virtual QCoro::Task<QList<ContentModelPtr>> getContents(ContentsType type) = 0;
    virtual QCoro::Task<QList<ChannelModelPtr>> getChannels() = 0;
    // How many list requests so far could not be read (the provider's answer was an error, not
    // a list, cut off, or never came); a load that raised it has an unreadable catalogue.
    virtual quint64 failures() const { return 0; }
};

}  // namespace vexaro

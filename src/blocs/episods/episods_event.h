#pragma once

#include "models/content_model.h"

#include <QJsonObject>
#include <QString>

#include <memory>

namespace vexaro {

class BlocLocator;

struct EpisodsEvent {
    virtual ~EpisodsEvent() = default;
};

// `info` is the provider's series-information reply (empty for a plain M3U playlist).
// Compared by `content` alone.
struct LoadEpisods final : EpisodsEvent {
    BlocLocator* context = nullptr;
    ContentModelPtr content;
    QJsonObject info;
    qsizetype replyBytes = 0;  // the size of the answer `info` was read from
    bool operator==(const LoadEpisods& other) const { return content == other.content; }
};

struct SearchEpisodsTitle final : EpisodsEvent {
    QString title;
    bool operator==(const SearchEpisodsTitle&) const = default;
};

struct ClearEpisodsSearch final : EpisodsEvent {
    static std::shared_ptr<const ClearEpisodsSearch> instance() {
        static const auto event = std::make_shared<const ClearEpisodsSearch>();
        return event;
    }
    bool operator==(const ClearEpisodsSearch&) const { return true; }
};

struct ClearEpisods final : EpisodsEvent {
    static std::shared_ptr<const ClearEpisods> instance() {
        static const auto event = std::make_shared<const ClearEpisods>();
        return event;
    }
    bool operator==(const ClearEpisods&) const { return true; }
};

// `id`: series id + "-" + episode id.
struct LikedEpisod final : EpisodsEvent {
    BlocLocator* context = nullptr;
    QString id;
    bool liked = false;
    bool operator==(const LikedEpisod&) const = default;
};

// `id`: series id + "-" + episode id.
struct WatchedEpisod final : EpisodsEvent {
    BlocLocator* context = nullptr;
    QString id;
    bool operator==(const WatchedEpisod&) const = default;
};

// `id`: series id + ":" + episode id; `progress` the watched fraction, 0..1.
struct AddToContinueEpisods final : EpisodsEvent {
    QString id;
    double progress = 0;
    bool operator==(const AddToContinueEpisods&) const = default;
};

// `id`: series id + ":" + episode id.
struct RemoveFromContinueEpisods final : EpisodsEvent {
    QString id;
    bool operator==(const RemoveFromContinueEpisods&) const = default;
};

// `isSeason` makes `index` a season index, else an episode index.
struct SelectEpisod final : EpisodsEvent {
    bool isSeason = false;
    int index = -1;
    bool operator==(const SelectEpisod&) const = default;
};

}  // namespace vexaro

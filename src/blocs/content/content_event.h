#pragma once

#include "models/program_model.h"
#include "shared/utils/contents_type.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vexaro {

class BlocLocator;

// Events of ContentBloc. They compare by their listed fields; that equality plays no part in
// handling (every added event is handled).
struct ContentEvent {
    virtual ~ContentEvent() = default;
};

// "" = the provider account; else the plain M3U playlist's URL.
struct LoadContents final : ContentEvent {
    QString m3uUrl;
    // True once a newer load has replaced this one (set by the adder; not an equality field).
    std::function<bool()> superseded;
    bool operator==(const LoadContents& other) const { return m3uUrl == other.m3uUrl; }
};

// `isMain` addresses searchTitle, else secondSearchTitle.
struct SearchContentTitle final : ContentEvent {
    bool isMain = true;
    QString title;
    bool operator==(const SearchContentTitle&) const = default;
};

struct ClearContentSearch final : ContentEvent {
    bool isMain = true;
    bool operator==(const ClearContentSearch&) const = default;
};

struct LikedContent final : ContentEvent {
    ContentsType contentType = ContentsType::none;
    QString id;
    bool liked = false;
    bool operator==(const LikedContent&) const = default;
};

struct WatchedContent final : ContentEvent {
    ContentsType contentType = ContentsType::none;
    QString id;
    bool operator==(const WatchedContent&) const = default;
};

// `progress` is the watched fraction, 0..1.
struct AddToContinueMovies final : ContentEvent {
    QString id;
    double progress = 0;
    bool operator==(const AddToContinueMovies&) const = default;
};

struct RemoveFromContinueMovies final : ContentEvent {
    QString id;
    bool operator==(const RemoveFromContinueMovies&) const = default;
};

// `none` clears everything (ids unused); movie, series and channel clear those ids' history.
struct ClearLocalContent final : ContentEvent {
    BlocLocator* context = nullptr;
    ContentsType contentType = ContentsType::none;
    QStringList ids;
    bool operator==(const ClearLocalContent&) const = default;
};

// `isCategory` makes `index` a live category index, else a channel index.
struct SelectChannel final : ContentEvent {
    bool isCategory = false;
    int index = -1;
    bool operator==(const SelectChannel&) const = default;
};

// Compares equal to any other: no equality fields.
struct UpdatePrograms final : ContentEvent {
    QList<ProgramModelPtr> programs;
    bool operator==(const UpdatePrograms&) const { return true; }
};

struct SelectProgram final : ContentEvent {
    int index = -1;
    bool operator==(const SelectProgram&) const = default;
};

struct ClearContents final : ContentEvent {
    static std::shared_ptr<const ClearContents> instance() {
        static const auto event = std::make_shared<const ClearContents>();
        return event;
    }
    bool operator==(const ClearContents&) const { return true; }
};

}  // namespace vexaro

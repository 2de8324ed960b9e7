#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "shared/utils/contents_type.h"

namespace vexaro {

// Provider list JSON (UTF-8) to models, fast enough for catalogues of several hundred thousand
// items. Pure and thread-safe: callers run them on a worker thread. Each answers nothing when the
// text is not one JSON array; an item that is not an object, or holds a field of a type its model
// cannot use, is dropped alone.

// The user's marks copied onto a list as it is built.
struct ListMarks {
    QSet<QString> favorites;
    QSet<QString> watched;
    // Entries "<movie id>-<fraction>", most recent first (movies only).
    QStringList resume;
};

template <typename Model>
struct ParsedList {
    QList<Model> items;
    qsizetype arraySize = 0;  // entries of the JSON array, dropped ones included
};

// Categories in the provider's order, without the pseudo-categories.
std::optional<ParsedList<CategoryModelPtr>> categoriesFromJson(QByteArray json);
// Movies (`movie`) or series (any other type).
std::optional<ParsedList<ContentModelPtr>> contentsFromJson(QByteArray json, ContentsType type, const ListMarks& marks);
std::optional<ParsedList<ChannelModelPtr>> channelsFromJson(QByteArray json, const ListMarks& marks);

}  // namespace vexaro

#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "shared/utils/contents_type.h"

namespace vexaro {

// Provider list JSON (UTF-8) to models, fast enough for catalogues of several hundred thousand
// items. Pure and thread-safe: callers run them on a worker thread, and a text of more than a
// few megabytes is read in runs on threads of the global pool as well, its items kept in order.
// A list is a JSON array, or an object whose keys are all whole numbers (PHP's form of an array
// with gaps), read as its values in the order written. Each answers nothing when the text is no
// such list or holds an empty element ("[1,,2]"); an item that is malformed, is not an object,
// lacks the id its model is known by or holds a field of a type its model cannot use, is dropped
// alone, and bytes that are no UTF-8, like a lone surrogate escape ("\ud800"), are read as U+FFFD.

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

// A byte array's text as the parsers below take it (valid while the array is).
inline std::string_view utf8View(const QByteArray& bytes) {
    return {bytes.constData(), size_t(bytes.size())};
}

// Categories in the provider's order, without the pseudo-categories.
std::optional<ParsedList<CategoryModelPtr>> categoriesFromJson(std::string_view json);
// Movies (`movie`) or series (any other type).
std::optional<ParsedList<ContentModelPtr>> contentsFromJson(std::string_view json,
                                                            ContentsType type,
                                                            const ListMarks& marks);
// The same read from a device block by block (a file), so the text is never whole in memory.
std::optional<ParsedList<ContentModelPtr>> contentsFromJson(QIODevice& device, ContentsType type,
                                                            const ListMarks& marks);
std::optional<ParsedList<ChannelModelPtr>> channelsFromJson(std::string_view json,
                                                            const ListMarks& marks);

// A text that is read once, by a reader that may give its memory back to the system as it goes:
// a read-only mapping of a file, or a string of the caller's own that is dropped afterwards.
// What has been read then reads as zeros (or as the file). A list of a hundred megabytes and the
// models it becomes are so never both whole in memory.
struct ReadOnceText {
    std::string_view text;
    // About how many bytes a run read at once holds; 0 for the reader's own length. Tests set
    // it to place the cuts between runs.
    size_t runBytes = 0;
};
std::optional<ParsedList<ContentModelPtr>> contentsFromJson(ReadOnceText json, ContentsType type,
                                                            const ListMarks& marks);
std::optional<ParsedList<ChannelModelPtr>> channelsFromJson(ReadOnceText json,
                                                            const ListMarks& marks);

// A JSON object or array as a document in which every number written with a fraction or an
// exponent is the text it was written as ("7.0" stays "7.0", where a document would hold the
// integer 7); integers stay numbers. Nothing when the text is not one object or array, nests
// deeper than 1,024 levels or holds a malformed value; raw control characters in strings are kept,
// and a lone surrogate escape reads as U+FFFD.
// Linear in the size of the text.
std::optional<QJsonDocument> jsonKeepingNumberText(QByteArray json);

// A series-information answer read by jsonKeepingNumberText's rules. When the document reader
// refuses the whole (one bad episode, say), its members are read one by one, the episodes down
// to each episode of each season group and the seasons down to each season, so that a bad one
// costs only itself; a member that cannot be read at all is null. Nothing when the text is no
// object, or its quotes and brackets do not pair up. Linear in the size of the text.
std::optional<QJsonObject> seriesInfoFromJson(const QByteArray& json);

}  // namespace vexaro

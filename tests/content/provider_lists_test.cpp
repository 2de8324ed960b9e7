#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <string>
#include <vector>

#include "repositories/content/provider_lists.h"

namespace vexaro {
namespace {

// Tokens that are no JSON value, as loosely written panels send them (Python's encoder writes
// NaN and Infinity, JavaScript's writers undefined).
const char* const kOddTokens[] = {"NaN", "Infinity", "-Infinity", "+1", ".5", "'x'", "undefined"};

// Ids of what a reader kept, or "none" when it gave no list.
template <typename List, typename IdFn>
std::string idsOf(const std::optional<List>& list, IdFn id) {
    if (!list)
        return "none";
    std::string out;
    for (const auto& item : list->items)
        out += (out.empty() ? "" : ",") + id(*item).toStdString();
    return out + " of " + std::to_string(list->arraySize);
}

std::string channelIds(const std::string& json) {
    return idsOf(channelsFromJson(json, {}), [](const ChannelModel& c) { return c.id; });
}
std::string contentIds(const std::string& json, ContentsType type) {
    return idsOf(contentsFromJson(json, type, {}), [](const ContentModel& c) { return c.id; });
}
std::string categoryIds(const std::string& json) {
    return idsOf(categoriesFromJson(json), [](const CategoryModel& c) { return c.id; });
}

TEST(ProviderLists, OddTokenCostsOnlyItsItem) {
    for (const char* token : kOddTokens) {
        SCOPED_TRACE(token);
        const std::string t(token);
        EXPECT_EQ(channelIds(R"([{"stream_id":1,"name":"A"},{"stream_id":)" + t +
                             R"(,"name":"B"},{"stream_id":3}])"),
                  "1,3 of 3");
        EXPECT_EQ(
            contentIds(R"([{"stream_id":1},{"name":"B","stream_id":)" + t + R"(},{"stream_id":3}])",
                       ContentsType::movie),
            "1,3 of 3");
        EXPECT_EQ(
            contentIds(R"([{"series_id":1},{"series_id":)" + t + R"(,"name":"B"},{"series_id":3}])",
                       ContentsType::series),
            "1,3 of 3");
        EXPECT_EQ(categoryIds(R"([{"category_id":"1"},{"category_id":)" + t +
                              R"(,"category_name":"B"},{"category_id":"3"}])"),
                  "1,3 of 3");
        // As a bare element, first, between items and last.
        EXPECT_EQ(
            channelIds("[" + t + R"(,{"stream_id":1},)" + t + R"(,{"stream_id":3},)" + t + "]"),
            "1,3 of 5");
        EXPECT_EQ(categoryIds("[" + t + R"(,{"category_id":"1"}])"), "1 of 2");
        // Under any other key, as before.
        EXPECT_EQ(
            channelIds(R"([{"stream_id":1},{"stream_id":2,"name":)" + t + R"(},{"stream_id":3}])"),
            "1,3 of 3");
        EXPECT_EQ(contentIds(R"([{"series_id":1,"cover":)" + t + R"(},{"series_id":2}])",
                             ContentsType::series),
                  "2 of 2");
    }
}

// Malformed items, and one whose text is no UTF-8 (read with U+FFFD), as "@" marks the id's key
// and "#" the id.
struct BadItem {
    const char* name;
    const char* text;
    bool kept;
};
const BadItem kBadItems[] = {
    {"a comma before the brace", R"({"@":#,})", false},
    {"no colon", R"({"@" #})", false},
    {"two commas", R"({"@":#,,"name":"x"})", false},
    {"no comma between members", R"({"@":# "name":"x"})", false},
    {"a list cut short", R"({"@":#,"x":[1,})", false},
    {"a stray closer", R"({"@":#,"x":1]})", false},
    {"one brace too many", R"({"@":#}})", false},
    {"an escaped quote outside strings", R"(\")", false},
    {"a backslash before a brace", R"({"@":\})", false},
    {"two backslashes before a quote", R"({"@":#,\\"name":"x"})", false},
    {"a key without quotes", R"({@:#})", false},
    {"Latin-1", "{\"@\":#,\"name\":\"Caf\xE9\"}", true},
};

std::string fill(std::string text, const std::string& idKey, int id) {
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, idKey);
    for (size_t at; (at = text.find('#')) != std::string::npos;)
        text.replace(at, 1, std::to_string(id));
    return text;
}

// The ids a reader of `idKey` lists keeps: every good item's, and a bad one's where it is kept.
struct Reader {
    const char* name;
    const char* idKey;
    std::function<std::optional<std::pair<std::string, QString>>(const std::string&)>
        read;  // ids, first title with U+FFFD
};

template <typename List>
std::optional<std::pair<std::string, QString>> summary(const std::optional<List>& list) {
    if (!list)
        return std::nullopt;
    std::string ids;
    QString odd;
    for (const auto& item : list->items) {
        ids += (ids.empty() ? "" : ",") + item->id.toStdString();
        if (odd.isEmpty() && item->title.contains(QChar(0xFFFD)))
            odd = item->title;
    }
    return std::pair{ids + " of " + std::to_string(list->arraySize), odd};
}

std::vector<Reader> readers() {
    return {
        {"channels", "stream_id",
         [](const std::string& json) { return summary(channelsFromJson(json, {})); }},
        {"movies", "stream_id",
         [](const std::string& json) {
             return summary(contentsFromJson(json, ContentsType::movie, {}));
         }},
        {"movies from a device", "stream_id",
         [](const std::string& json) {
             QBuffer device;
             device.setData(QByteArray::fromStdString(json));
             device.open(QIODevice::ReadOnly);
             return summary(contentsFromJson(device, ContentsType::movie, {}));
         }},
        {"series", "series_id",
         [](const std::string& json) {
             return summary(contentsFromJson(json, ContentsType::series, {}));
         }},
        // Read once, its pages given back behind the readers: the same lists.
        {"channels read once", "stream_id",
         [](const std::string& json) {
             std::string own = json;
             return summary(channelsFromJson(ReadOnceText{own}, {}));
         }},
        {"movies read once", "stream_id",
         [](const std::string& json) {
             std::string own = json;
             return summary(contentsFromJson(ReadOnceText{own}, ContentsType::movie, {}));
         }},
    };
}

// A list of good items with ids from 1 and, before the item at each of `places` (an index past
// the last puts it at the end), the bad item with the id 900 + its place. `cut` also puts one
// across the first run's end and one first in the second run, for that the list is long.
struct Built {
    std::string json;
    std::string ids;
    size_t size = 0;
};
Built build(const BadItem& bad, const std::string& idKey, const std::vector<size_t>& places,
            bool cut) {
    Built out;
    std::vector<std::string> items;
    const size_t goods = cut ? 16000 : 3;  // some 1.1 MB
    const std::string filler(20, 'x');
    auto addId = [&](const std::string& id) { out.ids += (out.ids.empty() ? "" : ",") + id; };
    size_t length = 1;  // the bracket
    bool crossed = false;
    int badId = 900;
    auto addBad = [&] {
        const std::string text = fill(bad.text, idKey, ++badId);
        items.push_back(text);
        length += text.size() + 1;
        if (bad.kept)
            addId(std::to_string(badId));
    };
    for (size_t i = 0; i <= goods; ++i) {
        for (const size_t place : places)
            if (place == i)
                addBad();
        if (cut && !crossed && length + 200 > (size_t(1) << 20)) {
            // Blanks before the bad item put its first byte just before the megabyte mark, so it
            // spans the mark and the run is cut right after it.
            const size_t pad = (size_t(1) << 20) - length;
            items.push_back(std::string(pad, ' ') + fill(bad.text, idKey, ++badId));
            length += items.back().size() + 1;
            if (bad.kept)
                addId(std::to_string(badId));
            addBad();
            crossed = true;
        }
        if (i == goods)
            break;
        const std::string id = std::to_string(i + 1);
        items.push_back(
            fill(R"({"@":#,"name":"Item )" + id + " " + filler + R"(","category_id":"1"})", idKey,
                 int(i + 1)));
        length += items.back().size() + 1;
        addId(id);
    }
    out.json = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out.json += (i ? "," : "") + items[i];
    out.json += "]";
    out.size = items.size();
    out.ids += " of " + std::to_string(out.size);
    return out;
}

TEST(ProviderLists, MalformedOrUndecodableItemCostsOnlyItself) {
    for (const Reader& reader : readers()) {
        for (const BadItem& bad : kBadItems) {
            for (const bool cut : {false, true}) {
                SCOPED_TRACE(std::string(reader.name) + ", " + bad.name +
                             (cut ? ", across the cut" : ", in one run"));
                // First, between two items and last; in a long list also across the run's end.
                const Built list =
                    build(bad, reader.idKey,
                          cut ? std::vector<size_t>{0} : std::vector<size_t>{0, 2, 3}, cut);
                const auto got = reader.read(list.json);
                ASSERT_EQ(list.json.size() > (size_t(1) << 20), cut);
                ASSERT_TRUE(got.has_value());
                EXPECT_EQ(got->first, list.ids);
                if (bad.kept) {
                    EXPECT_EQ(got->second, QStringLiteral("Caf\uFFFD"));
                }
            }
        }
    }
    // A category list by the same rules.
    EXPECT_EQ(categoryIds(R"([{"category_id":"1"},{"category_id":"2",},{"category_id":"3"}])"),
              "1,3 of 3");
    // Empty elements leave no list to read.
    EXPECT_EQ(channelIds(R"([{"stream_id":1},,{"stream_id":3}])"), "none");
}

TEST(ProviderLists, PhpObjectFormIsReadAsItsValues) {
    EXPECT_EQ(channelIds(R"({"0":{"stream_id":1},"2":{"stream_id":3},"5":{"name":"no id"}})"),
              "1,3 of 3");
    EXPECT_EQ(contentIds(R"( {"1":{"series_id":7},"-1":{"series_id":8,},"3":{"series_id":9}} )",
                         ContentsType::series),
              "7,9 of 3");
    // An object that is no list: an account answer, or nothing at all.
    for (const char* text :
         {R"({"user_info":{"auth":0}})", R"({"0":{"stream_id":1},"x":{"stream_id":2}})",
          R"({"0":{"stream_id":1},"01":{"stream_id":2}})", "{}", "{ }"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(channelIds(text), "none");
    }
    // Longer than one run, from memory and from a device.
    std::string big = "{";
    const int count = 30000;
    for (int i = 0; i < count; ++i)
        big += (i ? "," : "") + std::string("\"") + std::to_string(2 * i) + R"(":{"stream_id":)" +
               std::to_string(i) + R"(,"name":"Movie number )" + std::to_string(i) + R"("})";
    big += "}";
    ASSERT_GT(big.size(), size_t(1) << 20);
    const auto fromMemory = contentsFromJson(big, ContentsType::movie, {});
    QBuffer device;
    device.setData(QByteArray::fromStdString(big));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const auto fromDevice = contentsFromJson(device, ContentsType::movie, {});
    for (const auto* list : {&fromMemory, &fromDevice}) {
        ASSERT_TRUE(list->has_value());
        ASSERT_EQ((*list)->items.size(), count);
        EXPECT_EQ((*list)->items[count - 1]->title,
                  QStringLiteral("Movie number %1").arg(count - 1));
    }
}

TEST(ProviderLists, OnlyBlanksMayFollowTheArray) {
    EXPECT_EQ(channelIds("[{\"stream_id\":1}] \r\n\t"), "1 of 1");
    for (const char* tail : {"x", ",", "]", "[]", "{\"stream_id\":2}", " <br />Notice"}) {
        SCOPED_TRACE(tail);
        EXPECT_EQ(channelIds(std::string("[{\"stream_id\":1}]") + tail), "none");
        EXPECT_EQ(categoryIds(std::string("[]") + tail), "none");
    }
    // Past the first block of the device reader, whose blocks are a megabyte each.
    std::string big = "[";
    for (int i = 0; big.size() < (size_t(3) << 20) / 2; ++i)
        big += (i ? "," : "") + std::string(R"({"stream_id":)") + std::to_string(i) +
               R"(,"name":"Movie number )" + std::to_string(i) + R"("})";
    big += "]";
    for (const std::string& tail :
         {std::string("\n"), std::string(" x"), std::string(1 << 20, ' ') + "x"}) {
        const QByteArray text = QByteArray::fromStdString(big + tail);
        QBuffer device;
        device.setData(text);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        const auto fromDevice = contentsFromJson(device, ContentsType::movie, {});
        const auto fromMemory = contentsFromJson(utf8View(text), ContentsType::movie, {});
        EXPECT_EQ(fromDevice.has_value(), tail == "\n");
        EXPECT_EQ(fromMemory.has_value(), tail == "\n");
    }
}

}  // namespace
}  // namespace vexaro

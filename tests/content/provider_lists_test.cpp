#include <gtest/gtest.h>

#include <QBuffer>

#include <string>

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
        EXPECT_EQ(channelIds(R"([{"stream_id":1,"name":"A"},{"stream_id":)" + t + R"(,"name":"B"},{"stream_id":3}])"),
                  "1,3 of 3");
        EXPECT_EQ(contentIds(R"([{"stream_id":1},{"name":"B","stream_id":)" + t + R"(},{"stream_id":3}])",
                             ContentsType::movie),
                  "1,3 of 3");
        EXPECT_EQ(contentIds(R"([{"series_id":1},{"series_id":)" + t + R"(,"name":"B"},{"series_id":3}])",
                             ContentsType::series),
                  "1,3 of 3");
        EXPECT_EQ(categoryIds(R"([{"category_id":"1"},{"category_id":)" + t + R"(,"category_name":"B"},{"category_id":"3"}])"),
                  "1,3 of 3");
        // As a bare element, first, between items and last.
        EXPECT_EQ(channelIds("[" + t + R"(,{"stream_id":1},)" + t + R"(,{"stream_id":3},)" + t + "]"), "1,3 of 5");
        EXPECT_EQ(categoryIds("[" + t + R"(,{"category_id":"1"}])"), "1 of 2");
        // Under any other key, as before.
        EXPECT_EQ(channelIds(R"([{"stream_id":1},{"stream_id":2,"name":)" + t + R"(},{"stream_id":3}])"), "1,3 of 3");
        EXPECT_EQ(contentIds(R"([{"series_id":1,"cover":)" + t + R"(},{"series_id":2}])", ContentsType::series),
                  "2 of 2");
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
        big += (i ? "," : "") + std::string(R"({"stream_id":)") + std::to_string(i) + R"(,"name":"Movie number )" +
               std::to_string(i) + R"("})";
    big += "]";
    for (const std::string& tail : {std::string("\n"), std::string(" x"), std::string(1 << 20, ' ') + "x"}) {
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

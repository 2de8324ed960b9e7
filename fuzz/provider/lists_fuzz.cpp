// Any bytes as a provider list: the readers must never crash, a list read from a device block
// by block, or read once in runs cut anywhere, must be the list read from memory, and one
// malformed token costs at most its item.
#include "repositories/content/provider_lists.h"

#include <QBuffer>

#include <cstdlib>
#include <string>

using namespace vexaro;

namespace {

// Bytes that could stand as one scalar token between structural characters.
bool isOneToken(const uint8_t* data, size_t size) {
    if (size == 0 || size > 64)
        return false;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (c <= 0x20 || c >= 0x7f || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' ||
            c == ':' || c == '"')
            return false;
    }
    return true;
}

// The token as an id and as a bare element among good items: those items stay.
void checkIsolation(const std::string& token) {
    for (const std::string& json :
         {R"([{"stream_id":1},{"stream_id":)" + token + R"(},{"stream_id":3}])",
          R"([{"stream_id":1},)" + token + R"(,{"stream_id":3}])",
          R"([{"stream_id":1},{"stream_id":2,"name":)" + token + R"(},{"stream_id":3}])"}) {
        const auto list = channelsFromJson(json, {});
        if (!list || list->arraySize != 3 || list->items.size() < 2 ||
            list->items.first()->id != QStringLiteral("1") ||
            list->items.last()->id != QStringLiteral("3"))
            std::abort();
    }
}

// Whether two readings of a list are the same, item by item.
template <typename List>
bool same(const List& a, const List& b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->items.size() != b->items.size() || a->arraySize != b->arraySize)
        return false;
    for (qsizetype i = 0; i < a->items.size(); ++i)
        if (a->items[i]->id != b->items[i]->id || a->items[i]->title != b->items[i]->title)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (isOneToken(data, size))
        checkIsolation(std::string(reinterpret_cast<const char*>(data), size));
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::string_view json = utf8View(text);
    ListMarks marks;
    marks.favorites = {QStringLiteral("1")};
    marks.resume = {QStringLiteral("1-0.5")};
    (void)categoriesFromJson(json);
    const auto channels = channelsFromJson(json, marks);
    // Read once, its runs cut at the first comma past a length the input's last byte gives, so
    // that the cuts fall anywhere, inside and beside a malformed item.
    const size_t runBytes = size > 0 ? size_t(data[size - 1] % 97) + 1 : 1;
    {
        std::string own(text.constData(), size_t(text.size()));
        if (!same(channelsFromJson(ReadOnceText{own, runBytes}, marks), channels))
            std::abort();
    }
    // The device reader takes a megabyte buffer for each read, which dominates a run: it is
    // compared on one input in four.
    const bool viaDevice = size > 0 && data[0] % 4 == 0;
    for (const ContentsType type : {ContentsType::movie, ContentsType::series}) {
        const auto fromMemory = contentsFromJson(json, type, marks);
        {
            std::string own(text.constData(), size_t(text.size()));
            if (!same(contentsFromJson(ReadOnceText{own, runBytes}, type, marks), fromMemory))
                std::abort();
        }
        if (!viaDevice)
            continue;
        QBuffer device;
        device.setData(text);
        device.open(QIODevice::ReadOnly);
        if (!same(contentsFromJson(device, type, marks), fromMemory))
            std::abort();
    }
    return 0;
}

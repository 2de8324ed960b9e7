// Any bytes as a provider list: the readers must never crash, a list read from a device block
// by block must be the list read from memory, and one malformed token costs at most its item.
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
        if (c <= 0x20 || c >= 0x7f || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == '"')
            return false;
    }
    return true;
}

// The token as an id and as a bare element among good items: those items stay.
void checkIsolation(const std::string& token) {
    for (const std::string& json : {R"([{"stream_id":1},{"stream_id":)" + token + R"(},{"stream_id":3}])",
                                    R"([{"stream_id":1},)" + token + R"(,{"stream_id":3}])",
                                    R"([{"stream_id":1},{"stream_id":2,"name":)" + token + R"(},{"stream_id":3}])"}) {
        const auto list = channelsFromJson(json, {});
        if (!list || list->arraySize != 3 || list->items.size() < 2 || list->items.first()->id != QStringLiteral("1") ||
            list->items.last()->id != QStringLiteral("3"))
            std::abort();
    }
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
    (void)channelsFromJson(json, marks);
    // The device reader takes a megabyte buffer for each read, which dominates a run: it is
    // compared on one input in four.
    const bool viaDevice = size > 0 && data[0] % 4 == 0;
    for (const ContentsType type : {ContentsType::movie, ContentsType::series}) {
        const auto fromMemory = contentsFromJson(json, type, marks);
        if (!viaDevice)
            continue;
        QBuffer device;
        device.setData(text);
        device.open(QIODevice::ReadOnly);
        const auto fromDevice = contentsFromJson(device, type, marks);
        if (fromMemory.has_value() != fromDevice.has_value())
            std::abort();
        if (fromMemory) {
            if (fromMemory->items.size() != fromDevice->items.size() || fromMemory->arraySize != fromDevice->arraySize)
                std::abort();
            for (qsizetype i = 0; i < fromMemory->items.size(); ++i)
                if (fromMemory->items[i]->id != fromDevice->items[i]->id ||
                    fromMemory->items[i]->title != fromDevice->items[i]->title)
                    std::abort();
        }
    }
    return 0;
}

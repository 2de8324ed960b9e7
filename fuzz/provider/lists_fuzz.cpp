// Any bytes as a provider list: the readers must never crash, and a list read from a device
// block by block must be the list read from memory.
#include "repositories/content/provider_lists.h"

#include <QBuffer>

#include <cstdlib>

using namespace vexaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

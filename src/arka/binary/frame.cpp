/*
 * Renders frames as text and orders keys so that every integer key sorts before every text key.
 */
#include "arka/binary/frame.h"

#include "arka/util/utf8.h"

namespace vexaro::arka {

std::string Frame::toString() const {
    // Text keys are quoted so key 7 prints as 7 and key "7" as "7" in quotes.
    const std::string k = key.isInt() ? key.toString() : "\"" + key.asString() + "\"";
    if (deleted)
        return "Frame.deleted(key: " + k + ", length: " + std::to_string(length) + ")";
    const std::string* text = value.string();
    // Values other than text show only their type name.
    const std::string v = text ? "\"" + *text + "\"" : value.typeName();
    return "Frame(key: " + k + ", value: " + v + ", length: " + std::to_string(length) +
           ", offset: " + std::to_string(offset) + ")";
}

int compareKeys(KeyRef a, KeyRef b) {
    if (a.isInt) {
        if (!b.isInt)
            return -1;
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    }
    if (b.isInt)
        return 1;
    // UTF-16 order can differ from UTF-8 byte order for characters above U+FFFF.
    return util::compareUtf16(a.text, b.text);
}

}  // namespace vexaro::arka

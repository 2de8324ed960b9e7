// Any bytes as a TMDB answer or a guide answer, whose list the readers take entry by entry when
// the whole answer cannot be read: they must never crash, and a malformed token in one entry
// costs at most that entry.
#include "repositories/content/program_guide.h"
#include "repositories/content/tmdb_reading.h"

#include <cstdlib>
#include <string>

using namespace vexaro;

namespace {

bool keeps(const QStringList& ids) {
    return ids.contains(QStringLiteral("1")) && ids.contains(QStringLiteral("3"));
}

template <typename List>
QStringList idsOf(const List& list) {
    QStringList ids;
    for (const auto& item : list)
        ids.append(item->id);
    return ids;
}

// Bytes that hold no quote or bracket: whatever they are, they cannot change where entries end.
bool framingFree(const uint8_t* data, size_t size) {
    if (size == 0 || size > 64)
        return false;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (c == '{' || c == '}' || c == '[' || c == ']' || c == '"' || c == '\\' || c == ',')
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)castMembersFromJson(text);
    (void)castMoviesFromJson(text);
    (void)programGuideFromJson(text, 0, 1'800'000'000);
    if (framingFree(data, size)) {
        const QByteArray cast =
            R"({"cast":[{"id":1,"name":"a"},{"id":2,"name":)" + text + R"(},{"id":3,"name":"c"}]})";
        const auto members = castMembersFromJson(cast);
        if (!members || !keeps(idsOf(*members)))
            std::abort();
        const QByteArray listing =
            R"(,"description":"d","start":"2026-01-01 10:00:00","end":"2026-01-01 11:00:00"})";
        const QByteArray guide = R"({"epg_listings":[{"id":"1","title":"a")" + listing +
                                 R"(,{"id":"2","title":)" + text + listing +
                                 R"(,{"id":"3","title":"c")" + listing + "]}";
        const ProgramGuide read = programGuideFromJson(guide, 0, 1'800'000'000);
        if (!read.listed || !keeps(idsOf(read.programs)))
            std::abort();
    }
    return 0;
}

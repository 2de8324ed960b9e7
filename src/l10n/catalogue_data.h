#pragma once

#include <string_view>
#include <vector>

namespace vexaro::l10n {

// One language's table exactly as its data/<code>.tsv file holds it (UTF-8, may be empty).
struct RawTable {
    std::string_view code;
    std::string_view bytes;
};

// Every language of the catalogue, in the order of kLanguageCodes; generated at build time.
const std::vector<RawTable>& rawTables();

}  // namespace vexaro::l10n

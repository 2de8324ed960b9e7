#pragma once

#include <cstddef>
#include <string_view>

namespace vexaro {

// Whether `token` is one JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
// The readers check raw tokens with it before trusting a fast parser's lenient number.
inline bool isJsonNumber(std::string_view token) {
    size_t i = 0;
    const size_t n = token.size();
    auto digits = [&] {
        const size_t from = i;
        while (i < n && token[i] >= '0' && token[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < n && token[i] == '-')
        ++i;
    if (i < n && token[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < n && token[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

}  // namespace vexaro

#pragma once

namespace vexaro {

// The kind of an item. Only in memory, never stored: repositories pick their storage keys by it,
// and `none` stands for every kind where a caller clears lists.
enum class ContentsType { movie, episod, series, channel, program, none, m3u, file };

}  // namespace vexaro

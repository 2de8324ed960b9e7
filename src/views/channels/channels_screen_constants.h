#pragma once

// Values the live page's files share.

namespace vexaro::live {

inline constexpr char16_t kHeartOutline = 0xe87e;  // Material "favorite_border"
// Lists from this size have their index made off the UI thread.
inline constexpr int kBackgroundIndexSize = 20000;

}  // namespace vexaro::live

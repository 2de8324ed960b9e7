#pragma once

namespace vexaro {

// What a control bar shows of its player. Values are only compared with each other.
enum class PlayerStatus { none, playing, buffering, error };

}  // namespace vexaro

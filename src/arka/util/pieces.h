#pragma once

#include <cstddef>
#include <functional>

namespace vexaro::arka::util {

// A run of bytes this long or longer is checked (CRC, UTF-8) in pieces on several threads: a
// stored catalogue text of hundreds of megabytes is checked in full at every open.
inline constexpr size_t kPieceBytes = size_t{16} << 20;

// How many pieces a run of `bytes` is checked in: 1 below twice kPieceBytes, else up to four,
// as the cores allow.
unsigned piecesFor(size_t bytes);

// Runs work(0) .. work(pieces - 1), all but the first on threads of their own; a piece whose
// thread cannot be started runs here. Returns once all have.
void runPieces(unsigned pieces, const std::function<void(unsigned)>& work);

}  // namespace vexaro::arka::util

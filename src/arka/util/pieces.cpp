/*
 * Splits a check over threads: piecesFor sizes the split and runPieces runs it, the caller's
 * thread included.
 */
#include "arka/util/pieces.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace vexaro::arka::util {

unsigned piecesFor(size_t bytes) {
    if (bytes < 2 * kPieceBytes)
        return 1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Example: 40 MiB on 8 cores gives min(2, 4, 8) = 2 pieces.
    return static_cast<unsigned>(std::min<size_t>({bytes / kPieceBytes, 4, cores}));
}

void runPieces(unsigned pieces, const std::function<void(unsigned)>& work) {
    std::vector<std::thread> threads;
    threads.reserve(pieces);
    for (unsigned i = 1; i < pieces; ++i) {
        // If a thread cannot be started, its piece runs here instead. work(0) runs on the calling
        // thread after all threads are started.
        try {
            threads.emplace_back(work, i);
        } catch (const std::system_error&) {
            work(i);
        }
    }
    if (pieces > 0)
        work(0);
    for (auto& t : threads)
        t.join();
}

}  // namespace vexaro::arka::util

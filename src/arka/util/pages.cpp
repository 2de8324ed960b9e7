/*
 * Allocates large blocks on huge-page boundaries and small ones with operator new, reporting each
 * large block's size to an optional hook.
 */
#include "arka/util/pages.h"

#include <atomic>
#include <cstdint>

#include <sys/mman.h>

namespace vexaro::arka::util {

namespace {

std::atomic<BlockHook> gHook{nullptr};

// Rounds n up to a multiple of `to`: roundUp(3 MiB, 2 MiB) is 4 MiB.
size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void setLargeBlockHook(BlockHook hook) { gHook.store(hook); }

void* allocatePages(size_t bytes) {
    if (bytes < kLargeBlock)
        return ::operator new(bytes ? bytes : 1);
    // This bound keeps the rounded span plus kHugePage from wrapping around.
    if (bytes > SIZE_MAX - 2 * kHugePage)
        throw std::bad_alloc();
    const size_t span = roundUp(bytes, kHugePage);
    // The hook sees the rounded span before mapping and may throw to refuse it. If mmap then
    // fails, the hook is told the negative span so its count evens out.
    if (BlockHook hook = gHook.load())
        hook(static_cast<std::ptrdiff_t>(span));
    // Mapped with a huge page of room, then trimmed to the 2 MiB boundaries inside.
    void* mapped = ::mmap(nullptr, span + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        if (BlockHook hook = gHook.load())
            hook(-static_cast<std::ptrdiff_t>(span));
        throw std::bad_alloc();
    }
    auto* raw = static_cast<std::byte*>(mapped);
    auto* aligned =
        reinterpret_cast<std::byte*>(roundUp(reinterpret_cast<uintptr_t>(raw), kHugePage));
    // The head below the first aligned address and the tail past aligned + span are unmapped,
    // leaving exactly span bytes.
    if (aligned > raw)
        ::munmap(raw, static_cast<size_t>(aligned - raw));
    if (std::byte* end = aligned + span; end < raw + span + kHugePage)
        ::munmap(end, static_cast<size_t>(raw + span + kHugePage - end));
    ::madvise(aligned, span, MADV_HUGEPAGE);  // a hint: without it the block works as well
    return aligned;
}

void freePages(void* memory, size_t bytes) noexcept {
    if (!memory)
        return;
    if (bytes < kLargeBlock) {
        ::operator delete(memory);
        return;
    }
    // span is recomputed from `bytes`, so freeing with the allocated size picks the same path and
    // length.
    const size_t span = roundUp(bytes, kHugePage);
    ::munmap(memory, span);
    if (BlockHook hook = gHook.load())
        hook(-static_cast<std::ptrdiff_t>(span));
}

}  // namespace vexaro::arka::util

// Opens one box under an allocation cap and reports how much memory the open took at its peak.
//   arka_memory_child <folder> <box> <cap-bytes> [<text-bytes> | compact]
// Prints "open: <status>" and "peak: <bytes>"; with <text-bytes>, then puts a text that long,
// flushes, and prints "held: <bytes>", what the box holds beyond what it held after the open;
// with "compact", compacts the box and prints "compact: <status>" and "compact peak: <bytes>",
// what the compaction took beyond what the open box held. An allocation past the cap throws std::bad_alloc,
// which nothing in the engine catches: the process then ends abnormally.
#include "arka/arka.h"
#include "arka/util/pages.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

namespace {

std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};
size_t cap = SIZE_MAX;

void* allocate(size_t n, bool nothrow) {
    if (live.load() + n > cap) {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    void* p = std::malloc(n ? n : 1);
    if (!p) {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    const size_t now = live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
    return p;
}

void release(void* p) {
    if (!p)
        return;
    live.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

// The engine's large blocks, which it maps itself: counted and capped the same way.
void countBlock(std::ptrdiff_t bytes) {
    if (bytes < 0) {
        live.fetch_sub(static_cast<size_t>(-bytes));
        return;
    }
    const auto n = static_cast<size_t>(bytes);
    if (live.load() + n > cap)
        throw std::bad_alloc();
    const size_t now = live.fetch_add(n) + n;
    size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
}

}  // namespace

void* operator new(size_t n) { return allocate(n, false); }
void* operator new[](size_t n) { return allocate(n, false); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n, true); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n, true); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5)
        return 64;
    vexaro::arka::util::setLargeBlockHook(countBlock);
    std::string status;
    {
        vexaro::arka::ArkaImpl engine;
        const size_t base = live.load();
        cap = base + std::strtoull(argv[3], nullptr, 10);
        peak = base;
        auto box = engine.openBox(argv[2], std::string(argv[1]));
        status = box.ok() ? "OK" : box.status().toString();
        cap = SIZE_MAX;
        std::printf("open: %s\npeak: %zu\n", status.c_str(), peak.load() - base);
        if (argc == 5 && box.ok() && std::string(argv[4]) == "compact") {
            const size_t opened = live.load();
            peak = opened;
            const std::string compacted = (*box)->compact().get().toString();
            std::printf("compact: %s\ncompact peak: %zu\n", compacted.c_str(),
                        peak.load() - opened);
        } else if (argc == 5 && box.ok()) {
            const size_t opened = live.load();
            (void)(*box)->put("large", std::string(std::strtoull(argv[4], nullptr, 10), 'p'));
            if (!(*box)->flush().get().ok())
                return 1;
            const size_t now = live.load();
            std::printf("held: %zu\n", now > opened ? now - opened : 0);
        }
        std::fflush(stdout);
    }
    return 0;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace vexaro::arka::util {

// Memory for the large blocks an open builds (frames, the key index, sorting scratch). On the
// virtual machines we run on, touching a fresh 4 KiB page and missing the TLB on one cost more
// than the work done in it, so a block of kLargeBlock bytes or more is placed on 2 MiB
// boundaries and offered to the kernel for huge pages (mapped on their own, in whole 2 MiB
// pages). Smaller blocks are plain allocations.
inline constexpr size_t kHugePage = size_t{2} << 20;
inline constexpr size_t kLargeBlock = size_t{1} << 20;

// Told the bytes of each large block mapped (positive, before the mapping; it may throw
// std::bad_alloc to refuse it) and unmapped (negative), for heap accounting beside operator new.
using BlockHook = void (*)(std::ptrdiff_t bytes);
void setLargeBlockHook(BlockHook hook);

void* allocatePages(size_t bytes);
// `bytes` as given to allocatePages.
void freePages(void* memory, size_t bytes) noexcept;

// One block, uninitialised; move-only.
class PageBlock {
public:
    PageBlock() = default;
    explicit PageBlock(size_t bytes)
        : data_(static_cast<std::byte*>(allocatePages(bytes))), size_(bytes) {}
    ~PageBlock() { reset(); }
    PageBlock(PageBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    PageBlock& operator=(PageBlock&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    std::byte* data() const { return data_; }
    size_t size() const { return size_; }
    void reset() noexcept {
        if (data_)
            freePages(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }

private:
    std::byte* data_ = nullptr;
    size_t size_ = 0;
};

// For the vectors an open fills.
template <typename T>
struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <typename U>
    PageAllocator(const PageAllocator<U>&) {}  // NOLINT
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(allocatePages(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { freePages(p, n * sizeof(T)); }
    template <typename U>
    friend bool operator==(const PageAllocator&, const PageAllocator<U>&) {
        return true;
    }
};

}  // namespace vexaro::arka::util

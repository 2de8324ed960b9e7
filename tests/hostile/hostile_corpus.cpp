/*
 * Builds the hostile inputs that every network reader is tested against, and measures the heap a
 * piece of work takes. Small generators write JSON text (deep nesting, many keys, long strings),
 * and makeShapes and makeLargeShapes gather them into named shapes. shapes() keeps each list in a
 * function-local static, so each list is built at most once and the large one only when asked for.
 * Under AddressSanitizer, allocator hooks add to and subtract from a shared live count in atomics
 * and keep its peak, which peakHeapGrowth resets before the work runs.
 */
#include "hostile_corpus.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The heap hooks exist only under AddressSanitizer, found by GCC's macro or by Clang's
// __has_feature.
#define VEXARO_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXARO_HEAP_HOOKS 1
#endif
#endif

#ifdef VEXARO_HEAP_HOOKS
// The sanitizers' allocator interface; GCC ships no header for it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, size_t),
                                              void (*onRelease)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

namespace vexaro::hostile {

namespace {

constexpr int kDepth = 100'000;
constexpr int kKeys = 1'000'000;
constexpr qsizetype kStringBytes = 100ll * 1024 * 1024;

QByteArray deepArrays(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

QByteArray deepObjects(int levels) {
    QByteArray text;
    // Each level takes 5 bytes to open and 1 to close, plus the '0': with 2 levels, {"a":{"a":0}}
    // is 13 bytes, which is 2 * 6 + 1.
    text.reserve(qsizetype(levels) * 6 + 1);
    for (int i = 0; i < levels; ++i)
        text.append("{\"a\":");
    text.append('0');
    text.append(QByteArray(levels, '}'));
    return text;
}

// Odd levels open objects and even levels open arrays. The closing loop walks i back down, so each
// closer matches its opener: 3 levels give [{"a":[]}].
QByteArray deepMixed(int levels) {
    QByteArray text;
    text.reserve(qsizetype(levels) * 4);
    for (int i = 0; i < levels; ++i)
        text.append(i % 2 ? "{\"a\":" : "[");
    for (int i = levels - 1; i >= 0; --i)
        text.append(i % 2 ? '}' : ']');
    return text;
}

QByteArray manyKeys(int keys) {
    QByteArray text("{");
    text.reserve(qsizetype(keys) * 12);
    for (int i = 0; i < keys; ++i) {
        // A comma goes before every key except the first.
        if (i)
            text.append(',');
        text.append("\"k").append(QByteArray::number(i)).append("\":0");
    }
    return text.append('}');
}

// One JSON string of about `bytes` bytes made of `block` over and over.
QByteArray longString(qsizetype bytes, const QByteArray& block) {
    QByteArray text;
    text.reserve(bytes + block.size() + 2);
    text.append('"');
    // The loop may overshoot `bytes` by up to one block less a byte; the reservation covers this
    // and both quotes.
    while (text.size() < bytes)
        text.append(block);
    text.append('"');
    return text;
}

const QByteArray kPlain =
    QByteArray("Lorem ipsum dolor sit amet, consectetur adipiscing elit. ").repeated(64);
// Two-byte characters and escapes now and then, as a real text would hold them.
const QByteArray kEscaped =
    QByteArray("Lorem ipsum \xc3\xa9t\xc3\xa9 \\\"quoted\\\" \\u00e9 \\n ").repeated(16);

QList<Shape> makeLargeShapes() {
    QList<Shape> out;
    // Large shapes are flagged so that the test places them only as a value. Their quarters let
    // the timing check compare sizes.
    out.append(Shape{"a million keys", manyKeys(kKeys), manyKeys(kKeys / 4), false, true});
    out.append(Shape{"a 100 MB string", longString(kStringBytes, kPlain),
                     longString(kStringBytes / 4, kPlain), false, true});
    return out;
}

QList<Shape> makeShapes() {
    QList<Shape> out;
    out.append(Shape{"deep arrays", deepArrays(kDepth), deepArrays(kDepth / 4)});
    out.append(Shape{"deep objects", deepObjects(kDepth), deepObjects(kDepth / 4)});
    out.append(Shape{"deep arrays and objects", deepMixed(kDepth), deepMixed(kDepth / 4)});
    // Unclosed brackets set breaksFraming, so the test asks only that the reader returns.
    out.append(
        Shape{"deep arrays, unclosed", QByteArray(kDepth, '['), QByteArray(kDepth / 4, '['), true});
    out.append(Shape{"deep objects, unclosed", QByteArray("{\"a\":").repeated(kDepth),
                     QByteArray("{\"a\":").repeated(kDepth / 4), true});
    out.append(Shape{"a 4 MB string of escapes and accents",
                     longString(kStringBytes / 25, kEscaped),
                     longString(kStringBytes / 100, kEscaped)});
    // No quarter is given, so this shape is never timed.
    out.append(Shape{"a string cut short", "\"abc", {}, true});
    out.append(Shape{"raw controls",
                     QByteArray("\"a\x01\x02\x1f\tb\nc\rd\x7f", 12) + QByteArray(1, '\0') + "e\""});
    out.append(Shape{"invalid UTF-8", "\"a\xff\xfe b\""});
    out.append(Shape{"UTF-8 cut short", "\"a\xc3\""});
    out.append(Shape{"overlong UTF-8", "\"\xc0\xaf\xe0\x80\xaf\""});
    out.append(Shape{"UTF-8 surrogate", "\"\xed\xa0\x80\""});
    out.append(Shape{"UTF-8 past U+10FFFF", "\"\xf4\x90\x80\x80\""});
    out.append(Shape{"lone surrogate escape", "\"\\ud800\""});
    out.append(Shape{"unknown escape", "\"\\q\\x41\""});
    out.append(Shape{"escape cut short", "\"\\u12\""});
    // Each token becomes its own shape, with no quarter.
    for (const char* token :
         {"NaN",   "Infinity", "-Infinity", "+1",  ".5",
          "1.",    "-.5",      "01",        "-01", "0x10",
          "1e999", "-1e999",   "1e-999",    "-0",  "123456789012345678901234567890",
          "1E+",   "--1",      "1e5.5",     "'x'", "undefined",
          "nul",   "tru",      "True",      "NULL"})
        out.append(Shape{std::string("number token ") + token, token});
    return out;
}

}  // namespace

const QList<Shape>& shapes(bool large) {
    if (large) {
        // A function-local static is built on its first call, so the 100 MB text is made only when
        // a large run asks for it.
        static const QList<Shape> made = makeLargeShapes();
        return made;
    }
    static const QList<Shape> made = makeShapes();
    return made;
}

#ifdef VEXARO_HEAP_HOOKS
namespace {

// The heap held now and the most held since the last reset. A release of a block taken before
// the hooks were in makes `live` smaller than the true figure, which only differences use.
std::atomic<qint64> g_live{0};
std::atomic<qint64> g_peak{0};

// Called by the allocator on every thread: no allocation and no lock here.
void onAllocation(const volatile void*, size_t size) {
    // fetch_add returns the old value, so the size is added again to get the new total.
    const qint64 now = g_live.fetch_add(qint64(size), std::memory_order_relaxed) + qint64(size);
    qint64 peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak. The loop ends once this total is stored or another thread
    // has stored a larger one.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}

// Called before the block is released, while its size can still be asked.
void onRelease(const volatile void* block) {
    // A null release has no block whose size can be asked.
    if (block)
        g_live.fetch_sub(qint64(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

}  // namespace
#endif

std::optional<qint64> peakHeapGrowth(const std::function<void()>& work) {
#ifdef VEXARO_HEAP_HOOKS
    // The hooks are installed once per process; the code treats a nonzero result as installed.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
    if (!installed)
        return std::nullopt;
    const qint64 start = g_live.load(std::memory_order_relaxed);
    // The peak is reset to the live count, so the figure returned is growth from here. Allocations
    // by other threads during the work count too.
    g_peak.store(start, std::memory_order_relaxed);
    work();
    return g_peak.load(std::memory_order_relaxed) - start;
#else
    work();
    return std::nullopt;
#endif
}

// The prefixes run from empty up to one byte short of the whole text: "ab" gives "" and "a". An
// empty text gives no prefixes.
QList<QByteArray> truncations(const QByteArray& text) {
    QList<QByteArray> out;
    out.reserve(text.size());
    for (qsizetype n = 0; n < text.size(); ++n)
        out.append(text.left(n));
    return out;
}

}  // namespace vexaro::hostile

#pragma once

// One corpus of hostile input for every reader of network data: values and whole texts that
// have broken readers before (deep nesting, many keys, huge strings, raw controls, invalid UTF-8,
// odd number tokens). The large ones are made once and shared by every reader.

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>
#include <string>

namespace vexaro::hostile {

// How a shape is used: as the value of one field of one item, as one whole item of a list, or
// as the whole answer.
enum class Place { value, item, whole };

struct Shape {
    std::string name;
    QByteArray text;
    // The same shape at a quarter of its size, for the shapes whose reading time must grow
    // linearly with their size; empty for the others.
    QByteArray quarter = {};
    // An unclosed bracket or quote: what follows it is read as part of it, so no reader can tell
    // where its item ends, and only returning in time is asked of a reader.
    bool breaksFraming = false;
    // Large enough that it is read in one place only (as a value), to keep the run short.
    bool large = false;
};

// The shapes, made once. Deep nesting of 100,000 levels in arrays and objects (closed and
// unclosed), an object of 1,000,000 keys, a string of 100 MB (and a shorter one full of escapes
// and accents), raw control characters, invalid UTF-8 and odd number tokens.
// The large ones (the string of 100 MB, the million keys) apart, made only when asked for.
const QList<Shape>& shapes(bool large = false);

// `text` cut short after each of its bytes.
QList<QByteArray> truncations(const QByteArray& text);

// The most heap the process held at once while `work` ran, beyond what it held when `work`
// began: every allocation and release of every thread counts, as the allocator sees them.
// Nothing in a build whose allocator tells none (only the sanitizers' allocator does here).
std::optional<qint64> peakHeapGrowth(const std::function<void()>& work);

}  // namespace vexaro::hostile

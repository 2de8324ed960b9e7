#pragma once

#include <QString>

namespace vexaro {

// A name from the network set apart for drawing (first-strong isolate ... pop directional
// isolate): a right-to-left override inside it cannot reorder the text around it.
inline QString isolated(const QString& name) {
    if (name.isEmpty())
        return name;
    return QChar(0x2068) + name + QChar(0x2069);
}

}  // namespace vexaro

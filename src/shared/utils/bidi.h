#pragma once

#include <QRectF>
#include <QString>

namespace vexaro {

// A name from the network set apart for drawing (first-strong isolate ... pop directional
// isolate): a right-to-left override inside it cannot reorder the text around it.
inline QString isolated(const QString& name) {
    if (name.isEmpty())
        return name;
    return QChar(0x2068) + name + QChar(0x2069);
}

// `r`, laid out left to right inside `outer`, where a right-to-left layout puts it: mirrored
// about the middle of `outer`.
inline QRectF visualRect(Qt::LayoutDirection direction, const QRectF& outer, const QRectF& r) {
    if (direction != Qt::RightToLeft)
        return r;
    return {outer.left() + outer.right() - r.right(), r.top(), r.width(), r.height()};
}

}  // namespace vexaro

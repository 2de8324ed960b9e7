#pragma once

#include <QByteArray>
#include <QString>

namespace vexaro::services {

// A small PNG for a poster, logo, backdrop, theme or profile picture. The same kind and id
// always give the same picture, so cached and fresh copies match.
QByteArray picturePng(const QString& kind, const QString& id);

}  // namespace vexaro::services

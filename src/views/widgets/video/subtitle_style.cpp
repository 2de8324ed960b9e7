/*
 * Derives a subtitle scale from the view area and joins subtitle lines for display; a 960×540 area
 * gives ratio 0.25, so scale 0.5, and larger areas clamp to 1.
 */
#include "views/widgets/video/subtitle_style.h"

#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vexaro {

double subtitleScale(const QSize& area) {
    const double ratio = double(area.width()) * double(area.height()) / (1920.0 * 1080.0);
    return std::sqrt(std::clamp(ratio, 0.0, 1.0));
}

QString subtitleText(const QStringList& lines) {
    QStringList shown;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            shown.append(t);
    }
    return shown.join(QLatin1Char('\n'));
}

}  // namespace vexaro

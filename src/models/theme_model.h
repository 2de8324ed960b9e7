#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vexaro {

// A background theme from the portal. `modalColor` is hexadecimal colour text.
struct ThemeModel {
    QString id;
    QString image;
    QString modalColor;

    // Null when "theme_id" or "url" is missing.
    static std::shared_ptr<ThemeModel> fromJson(const QJsonObject& json);
    // {"id", "image", "modal_color"}; the stored copy keeps the portal's own JSON instead.
    QJsonObject toJson() const;
};
using ThemeModelPtr = std::shared_ptr<ThemeModel>;

}  // namespace vexaro

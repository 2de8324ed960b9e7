#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vexaro {

// A query parameter of a playlist URL: its name and first value.
struct UriQuerytModel {
    QString key;
    QString value;
};

}  // namespace vexaro

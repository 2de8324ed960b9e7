#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

#include "models/program_model.h"
#include "models/sparse_list.h"

namespace vexaro {

// A live channel. Shared by reference: `liked`, `watched`, `programs` and `currentProgram` are set
// in place and seen by every holder.
struct ChannelModel {
    QString id;
    QString title;
    QString icon;
    QString extension;
    bool tvArchive = false;
    QString categoryId;
    QString m3uUrl;
    SparseList<ProgramModelPtr> programs;  // the guide, once it was asked for
    ProgramModelPtr currentProgram;
    bool liked = false;
    bool watched = false;

    static std::shared_ptr<ChannelModel> fromJson(const QJsonObject& json);
};
using ChannelModelPtr = std::shared_ptr<ChannelModel>;

}  // namespace vexaro

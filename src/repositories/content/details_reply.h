#pragma once

#include <QJsonObject>

namespace vexaro {

// The provider's details answer. `refused` when it answered text that is no JSON (malformed, or
// nested beyond what is read): the page reports that, where an unreachable provider is silent.
struct DetailsReply {
    QJsonObject object;
    bool refused = false;
};

}  // namespace vexaro

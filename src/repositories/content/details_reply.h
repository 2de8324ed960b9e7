#pragma once

#include <QJsonObject>

namespace vexaro {

// The provider's details answer. `refused` when it answered text that is no JSON (malformed, or
// nested beyond what is read): the page reports that, where an unreachable provider is silent.
struct DetailsReply {
    QJsonObject object;
    bool refused = false;
    // The size of the answer's text, which tells what reading it further costs.
    qsizetype bytes = 0;
};

}  // namespace vexaro

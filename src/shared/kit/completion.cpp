/*
 * Completes once, then resumes the awaiter from a queued call on the application object, or at
 * once when there is none.
 */
#include "shared/kit/completion.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace vexaro::kit::detail {

void Completion::complete(std::optional<QVariant> result) {
    if (m_done)
        return;
    m_done = true;
    m_result = std::move(result);
    // While set, await_ready stays false, so a late awaiter suspends and is resumed by the queued
    // call.
    m_resumePending = true;
    auto resume = [self = shared_from_this()] {
        self->m_resumePending = false;
        if (auto h = std::exchange(self->m_handle, {}))
            h.resume();
    };
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(resume), Qt::QueuedConnection);
    else
        resume();
}

}  // namespace vexaro::kit::detail

/*
 * Owns the single instances per type and waits for the asynchronous ones.
 */
#include "shared/config/service_registry.h"

namespace vexaro {

ServiceRegistry& ServiceRegistry::instance() {
    static ServiceRegistry registry;
    return registry;
}

QCoro::Task<> ServiceRegistry::allReady() {
    // Each task leaves the list before it is awaited, so entries added meanwhile are awaited too.
    while (!m_pending.empty()) {
        QCoro::Task<> next = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        co_await std::move(next);
    }
}

void ServiceRegistry::reset() {
    // Popping from the back destroys instances newest first.
    while (!m_owned.empty())
        m_owned.pop_back();
    m_entries.clear();
    m_pending.clear();
}

}  // namespace vexaro

#pragma once

#include <QCoroTask>

namespace vexaro {

// The registry's asynchronous configuration entry. It holds nothing yet; it is kept so that
// settings that must be fetched before the first screen have their place in start-up.
class AppConfig {
public:
    static AppConfig& instance();
    // Completes at once.
    QCoro::Task<> init();

private:
    AppConfig() = default;
};

}  // namespace vexaro

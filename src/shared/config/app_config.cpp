/*
 * Provides the single lazily built AppConfig, whose init finishes at once.
 */
#include "shared/config/app_config.h"

namespace vexaro {

AppConfig& AppConfig::instance() {
    static AppConfig config;
    return config;
}

QCoro::Task<> AppConfig::init() { co_return; }

}  // namespace vexaro

#include "shared/config/http_overrides.h"

#include <atomic>

namespace vexaro {

namespace {
std::atomic<bool> g_installed{false};
}  // namespace

void MyHttpOverrides::install() { g_installed = true; }

bool MyHttpOverrides::isInstalled() { return g_installed; }

std::unique_ptr<HttpClient> MyHttpOverrides::createHttpClient(HttpOptions defaults) {
    // HttpClient already sends "Vexaro"; naming it here keeps that true should its default change.
    bool named = false;
    for (const auto& header : defaults.headers)
        named = named || header.first.compare("User-Agent", Qt::CaseInsensitive) == 0;
    if (!named)
        defaults.headers.append({QByteArray("User-Agent"), QByteArray(kUserAgent)});
    return std::make_unique<HttpClient>(std::move(defaults));
}

}  // namespace vexaro

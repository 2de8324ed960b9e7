#pragma once

#include "shared/http/http_client.h"

#include <memory>

namespace vexaro {

// The process-wide HTTP settings: every client the program makes sends the user agent
// "Vexaro" unless a request names its own. The media engine's streams carry USER_AGENT
// instead, which is not an HTTP client of ours.
class MyHttpOverrides {
public:
    static constexpr char kUserAgent[] = "Vexaro";

    // Installs the override once for the process.
    static void install();
    static bool isInstalled();

    // A client whose requests carry the user agent, with `defaults` as its limits.
    static std::unique_ptr<HttpClient> createHttpClient(HttpOptions defaults = {});
};

}  // namespace vexaro

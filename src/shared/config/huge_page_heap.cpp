#include "shared/config/huge_page_heap.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace vexaro {

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePages = "glibc.malloc.hugetlb";

// Only where huge pages come on request: with "always" the kernel gives them to the heap already,
// glibc's tunable adds nothing, and the restart would load every library twice for nothing.
bool kernelGivesHugePagesOnRequest() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    return line.find("[madvise]") != std::string::npos;
}

}  // namespace

void useHugePageHeap(char** argv) {
    const char* current = std::getenv(kTunables);
    if ((current && std::strstr(current, kHugePages)) || !kernelGivesHugePagesOnRequest())
        return;
    std::string tunables = current && *current ? std::string(current) + ":" : std::string();
    tunables += std::string(kHugePages) + "=1";
    if (setenv(kTunables, tunables.c_str(), 1) != 0)
        return;
    // Through the program's own path: the kernel names the process after the file it runs, and
    // "exe" is what ps and pgrep would show after a start through /proc/self/exe.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        execv(path, argv);
    }
    // Moved or replaced since it started: the link still reaches the running file.
    execv("/proc/self/exe", argv);
    // The new start failed: go on as we are, with the tunable left set for any child.
}

}  // namespace vexaro

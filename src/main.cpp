#include "app_main.h"
#include "shared/config/huge_page_heap.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kUsage[] =
    "usage: vexaro [--exit-after-start]\n"
    "Plays the IPTV playlists of this device's portal account.\n"
    "--exit-after-start  ends once start-up has finished (for tests)\n"
    "\n"
    "Environment:\n"
    "  VEXARO_ENV_FILE      another configuration file than the .env file the build carries\n"
    "  VEXARO_VIDEO_OUTPUT  opengl or software: forces that video output\n"
    "  LIBMPV_LIBRARY_PATH  the libmpv to load (else libmpv.so.2, libmpv.so.1, libmpv.so)\n"
    "  VEXARO_QT_MESSAGES   1 lets Qt's own warnings through\n"
    "  GLIBC_TUNABLES       glibc.malloc.hugetlb=0 keeps normal pages (the app asks for huge "
    "pages\n"
    "                       where the kernel offers them)\n"
    "  QT_QPA_PLATFORM      Qt's platform (xcb, wayland, offscreen); Qt's own options such as\n"
    "                       -platform are not taken on the command line\n";

// Help and a wrong option are answered before anything starts: no window, no data folder, no box.
// Returns the exit code, or -1 to run the app.
int answerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--exit-after-start") != 0) {
            std::fprintf(stderr, "vexaro: unknown option %s\n%s", argv[i], kUsage);
            return 64;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int answered = answerCommandLine(argc, argv); answered >= 0)
        return answered;
    vexaro::useHugePageHeap(argv);
    // The engine's libraries load beside the start once the application object exists (the
    // start-up sequence starts them). Started before it, they gained nothing, measured: the
    // application object's own loads and threads wait on the dynamic loader's locks.
    return vexaro::runVexaro(argc, argv);
}

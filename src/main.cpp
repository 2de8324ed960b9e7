#include "app_main.h"
#include "media/mpv_library.h"
#include "shared/config/huge_page_heap.h"

int main(int argc, char** argv) {
    vexaro::useHugePageHeap(argv);
    // The engine's libraries load while the application object and the window come up.
    vexaro::media::preloadMediaEngine();
    return vexaro::runVexaro(argc, argv);
}

#include "app_main.h"
#include "shared/config/huge_page_heap.h"

int main(int argc, char** argv) {
    vexaro::useHugePageHeap(argv);
    return vexaro::runVexaro(argc, argv);
}

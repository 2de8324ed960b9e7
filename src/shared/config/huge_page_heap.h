#pragma once

namespace vexaro {

// Backs the C allocator's heaps with transparent huge pages where the kernel offers them on
// request. A large catalogue is millions of small allocations; on virtual machines the first
// touch of each 4 KiB page costs more than the parse itself, and 2 MiB pages make those faults
// rare. glibc reads its tunables only when a process starts, so the first start adds the tunable
// and runs the same program again in place (same process id, arguments and open files). Returns
// only when nothing is to be done or the new start failed. A user's own `GLIBC_TUNABLES` naming
// `glibc.malloc.hugetlb` is kept as it is.
void useHugePageHeap(char** argv);

}  // namespace vexaro

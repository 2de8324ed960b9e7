/* Preloaded into a process to hide the installed libmpv from it: every dlopen of a libmpv name
   fails as on a machine without the library. Everything else loads as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void* dlopen(const char* file, int mode) {
    static void* (*next)(const char*, int);
    if (!next)
        next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (file && strstr(file, "libmpv"))
        return NULL;
    return next(file, mode);
}

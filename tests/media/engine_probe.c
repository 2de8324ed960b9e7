/* A library that records each load of it: its constructor appends the path the loader gave it to
   the file VEXARO_PROBE_MARK names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void mark_loaded(void) {
    const char* file = getenv("VEXARO_PROBE_MARK");
    Dl_info info;
    if (!file || !dladdr((void*)&mark_loaded, &info) || !info.dli_fname)
        return;
    char line[4096];
    size_t n = strlen(info.dli_fname);
    if (n > sizeof line - 1)
        n = sizeof line - 1;
    memcpy(line, info.dli_fname, n);
    line[n] = '\n';
    int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (write(fd, line, n + 1) < 0) {
    }
    close(fd);
}

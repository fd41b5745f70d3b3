/* Preloaded into zorvex.exe by the window benchmark: notes the monotonic
 * time of the first picture sent to the X server (XShmPutImage or
 * XPutImage, which SDL's window surface uses) in the file named by
 * ZORVEX_BENCH_FIRST_FRAME, then passes every call on. Works the same for
 * a program linked against SDL2 and for one that loads it at run time. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int noted = 0;

static void note(void) {
    if (noted) return;
    noted = 1;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const char* path = getenv("ZORVEX_BENCH_FIRST_FRAME");
    if (!path || !*path) return;
    char line[64];
    int n = snprintf(line, sizeof line, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return;
    if (write(fd, line, (size_t)n) < 0) {}
    close(fd);
}

typedef int (*ShmPut)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);
typedef int (*Put)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned);

int XShmPutImage(void* d, unsigned long w, void* gc, void* image, int sx, int sy, int dx, int dy, unsigned width,
                 unsigned height, int send_event) {
    static ShmPut real;
    if (!real) real = (ShmPut)dlsym(RTLD_NEXT, "XShmPutImage");
    note();
    return real(d, w, gc, image, sx, sy, dx, dy, width, height, send_event);
}

int XPutImage(void* d, unsigned long w, void* gc, void* image, int sx, int sy, int dx, int dy, unsigned width,
              unsigned height) {
    static Put real;
    if (!real) real = (Put)dlsym(RTLD_NEXT, "XPutImage");
    note();
    return real(d, w, gc, image, sx, sy, dx, dy, width, height);
}

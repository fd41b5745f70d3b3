// Loaded into a program with LD_PRELOAD: counts the blocks the program's
// own start-up takes from malloc before its main begins (the static
// initialisers, which run inside __libc_start_main), and says the count on
// standard error as main begins: "allocations before main: N". Memory that
// runs out there could not be told in any line of the program's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);

typedef int (*Main)(int, char**, char**);
typedef int (*StartMain)(Main, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

static int counting, before_main;
static Main real_main;

static int main_begins(int argc, char** argv, char** env) {
    counting = 0;
    fprintf(stderr, "allocations before main: %d\n", before_main);
    return real_main(argc, argv, env);
}

void* malloc(size_t size) {
    before_main += counting;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    before_main += counting;
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    before_main += counting;
    return __libc_realloc(block, size);
}

int __libc_start_main(Main main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
    StartMain start = (StartMain)dlsym(RTLD_NEXT, "__libc_start_main");
    real_main = main;
    counting = 1;
    return start(main_begins, argc, argv, init, fini, rtld_fini, stack_end);
}

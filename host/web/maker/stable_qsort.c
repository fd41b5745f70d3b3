// qsort for libimagequant in WebAssembly, sorting as the native build's C
// library (glibc) does: a top-down merge sort that halves at n / 2 and, in
// each merge, asks compar(left, right) and takes the left element unless
// the answer is above 0. The quantiser's comparators never answer 0 for
// equal keys (equal popularity in a smooth gradient), so the palette it
// makes depends on which pairs are compared in which order; musl's
// smoothsort in the WebAssembly C library compares others.
#include <stdlib.h>
#include <string.h>

typedef int (*compare_fn)(const void*, const void*);

static void merge_sort(char* b, size_t n, size_t size, char* tmp, compare_fn compar) {
    if (n <= 1) return;
    size_t n1 = n / 2, n2 = n - n1;
    char* b1 = b;
    char* b2 = b + n1 * size;
    merge_sort(b1, n1, size, tmp, compar);
    merge_sort(b2, n2, size, tmp, compar);
    char* out = tmp;
    while (n1 > 0 && n2 > 0) {
        if (compar(b1, b2) <= 0) {
            memcpy(out, b1, size);
            b1 += size;
            --n1;
        } else {
            memcpy(out, b2, size);
            b2 += size;
            --n2;
        }
        out += size;
    }
    // What is left of the right half is in place already.
    if (n1 > 0) memcpy(out, b1, n1 * size);
    memcpy(b, tmp, (n - n2) * size);
}

void zorvex_stable_qsort(void* base, size_t n, size_t size, compare_fn compar) {
    if (n < 2 || size == 0) return;
    char* tmp = malloc(n * size);
    if (!tmp) abort();  // as a failed allocation anywhere in the quantiser's run
    merge_sort(base, n, size, tmp, compar);
    free(tmp);
}

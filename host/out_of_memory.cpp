/*
 * Recognises a lack of memory by matching known phrases in message text, and reads the process's
 * soft address-space limit.
 */
#include "host/out_of_memory.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <sys/resource.h>

namespace host {

bool says_out_of_memory(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* words : {"failed to map segment", "cannot allocate memory", "out of memory", "bad_alloc",
                              "not enough memory"})
        if (lower.find(words) != std::string::npos) return true;
    // "malloc of size 3624512 failed", "malloc failed"
    const size_t malloc_at = lower.find("malloc");
    // "failed" counts only after the first "malloc", so "failed to open malloc.txt" does not
    // match.
    return malloc_at != std::string::npos && lower.find("failed", malloc_at) != std::string::npos;
}

uint64_t address_space_limit() {
    rlimit r{};
    // A failed query gives 0 too, the same as no limit.
    if (::getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
    return uint64_t(r.rlim_cur);
}

}  // namespace host

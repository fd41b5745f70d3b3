#include "host/out_of_memory.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace host {
namespace {

const char* g_memory_line = nullptr;
std::terminate_handler g_default_end = nullptr;

// Runs where the library gave up: with no exception to make, or one that
// nobody caught. Memory counts as gone when a small block cannot be had
// either; then the line, written without allocating, and exit code 1.
[[noreturn]] void end_of_the_road() {
    bool out = false;
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            out = true;
        } catch (...) {
        }
    } else if (void* probe = std::malloc(4096)) {
        std::free(probe);
    } else {
        out = true;
    }
    if (out && g_memory_line) {
        const size_t n = std::strlen(g_memory_line);
        [[maybe_unused]] ssize_t written = ::write(2, g_memory_line, n);
        written = ::write(2, "\n", 1);
        ::_exit(1);
    }
    if (g_default_end) g_default_end();
    std::abort();
}

}  // namespace

void end_in_one_line_when_memory_runs_out(const char* line) {
    g_memory_line = line;
    std::terminate_handler previous = std::set_terminate(end_of_the_road);
    if (previous != end_of_the_road) g_default_end = previous;
}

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

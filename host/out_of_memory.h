// Telling a lack of memory from other failures, where only a library's or
// a program's words say what went wrong (a library that would not load, an
// encoder that ended), so the front ends say "not enough memory to ...".
#pragma once
#include <cstdint>
#include <string_view>

namespace host {

// Whether `text` says that memory ran out: the loader's "failed to map
// segment" (no room for a library), the system's "Cannot allocate memory",
// "Out of memory", a failed malloc or std::bad_alloc.
bool says_out_of_memory(std::string_view text);

// The limit on the process's address space (ulimit -v) in bytes; 0 when
// there is none.
uint64_t address_space_limit();

// The last guard of a program against memory that runs out, set first
// thing in main: where the run-time library cannot even make the exception
// that says so (no room left for it), the program still ends with `line`
// on standard error and exit code 1, not an abort. Only when memory is
// indeed gone: any other end of that kind stays as it was.
void end_in_one_line_when_memory_runs_out(const char* line);

}  // namespace host

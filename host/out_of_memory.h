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

}  // namespace host

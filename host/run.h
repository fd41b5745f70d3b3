// Runs the program once on the stand-in PC, watched by a host.
#pragma once
#include <cstdint>

#include "platform/host.h"

namespace host {

// Resets the machine, sets the heap size, shows the DOS prompt the program
// is started from, runs it and returns its exit code (or the host's stop code).
int run_program(pc::Host& watcher, uint32_t heap_bytes);

}  // namespace host

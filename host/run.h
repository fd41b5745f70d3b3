// Runs the program once on the stand-in PC, watched by a host.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host.h"

namespace host {

// Resets the machine, sets the heap size, shows the DOS prompt the program
// is started from, runs it and returns its exit code (or the host's stop code).
int run_program(pc::Host& watcher, uint32_t heap_bytes);

// The same, and when the show cannot read its picture or its text, one line
// to `note` (without its line end; standard error by default) says what it
// looked for and where; the show goes on as the program goes.
using NoteSink = void (*)(void* context, const std::string& line);
void note_to_stderr(void* context, const std::string& line);
int run_program_telling(pc::Host& watcher, uint32_t heap_bytes, NoteSink note = note_to_stderr,
                        void* context = nullptr);

// The folder the running program lies in (its links resolved), or empty
// when the system does not say: the stand-in PC's current folder.
std::string program_folder();

}  // namespace host

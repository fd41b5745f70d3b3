// The exit codes of zorvex.exe that its hosts give. The program's own are
// its DOS exit codes: 0 after the show, 203 when memory runs out, 255 after
// Ctrl-Break.
#pragma once

namespace host {

// An output (the trace, a frame dump, a recording, a screenshot) could not
// be written, or the front end could not start.
constexpr int kExitFailed = 1;
// A bad option or setting; nothing was run.
constexpr int kExitUsage = 2;
// The host ended the run: the frame limit, or a wait for a key that no
// frame can bring.
constexpr int kExitStopped = 3;
// A signal, a closed window or a lost display, as a DOS program stopped by
// Ctrl-Break.
constexpr int kExitInterrupted = 255;

}  // namespace host

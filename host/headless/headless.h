// The headless host: a virtual clock, scripted keys, the trace and frame dumps.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/script_text.h"
#include "host/tune.h"
#include "platform/heap.h"

namespace host {

struct HeadlessOptions {
    std::vector<ScriptedKey> keys;
    std::string dump_dir;              // frame dumps go here when not empty
    FrameSet dump_frames;
    uint32_t heap_bytes = pc::kDefaultHeapBytes;
    uint32_t max_frames = 0;           // 0: no limit
    TunePlayer* tune = nullptr;        // played with the show when not null
};

struct HeadlessResult {
    int exit_code = 0;
    bool stopped = false;              // the frame limit ended the run
    uint32_t frames = 0;               // retraces begun
    int keys_waiting = 0;
    int dump_failures = 0;
    std::string stopped_line;          // said by the front end once its outputs are in place
    AudioHash audio;                   // the tune's samples of every retrace
};

// Makes the folder of frame dumps (one level; an existing folder is fine).
bool make_dump_folder(const std::string& dir, std::string& reason);

// Runs the program; writes the trace to `trace` when it is not null, and the
// program's text lines (as UTF-8) and the host's own notes to `err`; the
// line of a run the frame limit ended is left to the caller.
HeadlessResult run_headless(const HeadlessOptions& options, std::ostream* trace, std::ostream& err);

// The headless front end of zorvex.exe: the options' run, its trace file
// and its exit code. An output that cannot be written (the trace, a frame
// dump) is said at once and makes the exit code 1 after the run. The last
// line comes only once the trace is in place, so nothing that stops the
// program there (a closed pipe) can cost the trace.
int run_headless_mode(const Options& options);

}  // namespace host

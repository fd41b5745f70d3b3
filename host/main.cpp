// zorvex.exe: the front door. Reads the host's options and starts the show
// on the stand-in PC in a window, headless or recording.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host/options.h"
#include "host/window.h"

#ifndef ZORVEX_VERSION
#define ZORVEX_VERSION "0"
#endif

namespace {

int run_headless_mode(const host::Options& o) {
    if (!o.keys_given && !o.max_frames)
        std::cerr << "zorvex: no --keys: the show runs until a key is pressed, so this run will not end\n"
                     "        by itself (give --keys FRAME:KEY or --max-frames N)\n";
    host::HeadlessOptions h;
    h.keys = o.keys;
    h.dump_dir = o.dump_dir;
    h.dump_frames = o.dump_frames;
    h.heap_bytes = o.memory_kib * 1024;
    h.max_frames = o.max_frames;
    std::ofstream trace;
    if (!o.trace_path.empty()) {
        trace.open(o.trace_path, std::ios::binary | std::ios::trunc);
        if (!trace) {
            std::cerr << "zorvex: cannot write the trace to " << o.trace_path << '\n';
            return 2;
        }
    }
    host::HeadlessResult r = host::run_headless(h, trace.is_open() ? &trace : nullptr, std::cerr);
    if (trace.is_open() && !trace) {
        std::cerr << "zorvex: writing the trace to " << o.trace_path << " failed\n";
        return 2;
    }
    return r.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = host::parse_options(args, error);
    if (!options) {
        std::cerr << "zorvex: " << error << "\nTry 'zorvex.exe --help'.\n";
        return 2;
    }
    switch (options->mode) {
    case host::Mode::Help:
        std::cout << host::usage_text();
        return 0;
    case host::Mode::Version:
        std::cout << "zorvex " ZORVEX_VERSION "\n";
        return 0;
    case host::Mode::Headless:
        return run_headless_mode(*options);
    case host::Mode::Record:
        return host::run_record(*options);
    case host::Mode::Window:
        return host::run_window(*options);
    }
    return 2;
}

// zorvex.exe: the front door. Reads the host's options and starts the show
// on the stand-in PC in a window, headless or recording.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <iostream>
#include <string>
#include <vector>

#include "files/output.h"
#include "host/exit_codes.h"
#include "host/headless/headless.h"
#include "host/options.h"
#include "host/out_of_memory.h"
#include "host/run.h"
#include "host/record/record.h"
#include "host/window/window.h"
#include "platform/dos_file.h"

#ifndef ZORVEX_VERSION
#define ZORVEX_VERSION "0"
#endif

namespace {

// The name the program was started by, so that its usage and its hint name
// the command one types: zorvex.exe in the build, zorvex once installed. A
// name with anything but letters, digits and ._+- in it is not echoed.
std::string called_as(const char* argv0) {
    std::string name = argv0 ? argv0 : "";
    name.erase(0, name.find_last_of('/') + 1);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '+' || c == '-';
    });
    return plain ? name : "zorvex.exe";
}

}  // namespace

namespace {

constexpr const char kNoMemory[] = "zorvex: not enough memory to run the show";

int run(int argc, char** argv) {
    const std::string program = called_as(argc > 0 ? argv[0] : nullptr);
    // Started with no arguments at all (argc 0), it has no options either.
    std::vector<std::string> args(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    std::string error;
    auto options = host::parse_options(args, error);
    if (!options) {
        std::cerr << "zorvex: " << error << "\nTry '" << program << " --help'.\n";
        return host::kExitUsage;
    }
    // The stand-in PC's current folder is the program's own, so the show
    // finds the file it reads its picture and text from, wherever it was
    // started from (on DOS one changes into its folder first).
    const std::string folder = host::program_folder();
    pc::files_set_folder(folder);
    // No output of a run ever replaces the program or the file the show
    // reads its picture and text from.
    files::protect_own_program();
    files::protect(folder.empty() ? "zorvex.exe" : folder + "/zorvex.exe",
                   "the file the show reads its picture and text from");
    switch (options->mode) {
    case host::Mode::Help:
        std::cout << host::usage_text(program);
        return 0;
    case host::Mode::Version:
        std::cout << "zorvex " ZORVEX_VERSION "\n";
        return 0;
    case host::Mode::Headless:
        return host::run_headless_mode(*options);
    case host::Mode::Record:
        return host::run_record(*options);
    case host::Mode::Window:
        return host::run_window(*options);
    }
    return host::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    files::ignore_write_signals();
    host::end_in_one_line_when_memory_runs_out(kNoMemory);
    // Memory that runs out where no closer step says what it was for (the
    // stand-in PC's own memory, the options, the trace) ends the run in one
    // line; the outputs begun are unwound and removed on the way.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs(kNoMemory, stderr);
        std::fputs("\n", stderr);
        return host::kExitFailed;
    }
}

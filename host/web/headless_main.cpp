// The headless host compiled to WebAssembly and run by node: the same
// options, trace and frame dumps as zorvex.exe --headless, so that its
// traces can be set beside the native build's. It reads zorvex.exe in the
// current folder like the native program; the offsets of the blocks come
// from that file's slot, since this image's own slot is never patched.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "content/container.h"
#include "files/input.h"
#include "files/output.h"
#include "files/quoted.h"
#include "host/exit_codes.h"
#include "host/headless/headless.h"
#include "host/options.h"
#include "intro/container.h"

#ifndef ZORVEX_VERSION
#define ZORVEX_VERSION "0"
#endif

namespace {

constexpr const char kHeading[] =
    "usage: node zorvex-headless.js --headless [options]\n"
    "Plays the zorvex intro headless under node, from zorvex.exe in the current folder.\n";

std::string current_folder() {
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? cwd : ".";
}

// Sets the offsets of the blocks from zorvex.exe's slot. False with a line
// when the file is there but holds no show. A missing file, a folder or a
// FIFO is left to the show, which looks for it and says what it found, as
// the native program says it of its own file.
bool use_offsets_of_program(std::string& line) {
    const std::string where = "zorvex.exe in " + current_folder();
    std::string error;
    auto file = files::read_bounded("zorvex.exe", files::kProgramLimit, "program", error);
    if (!file) {
        struct stat st {};
        if (::stat("zorvex.exe", &st) == 0 && S_ISREG(st.st_mode)) {
            line = error;
            return false;
        }
        // Offsets above 1 make the show open zorvex.exe; they are never
        // read, as there is no file to read them in.
        UseContainerOffsets(2, 2 + TextLength);
        return true;
    }
    auto slot = container::FindSlot(*file, error);
    if (!slot) {
        line = where + " is not a zorvex program (" + error + ")";
        return false;
    }
    if (!slot->patched()) {
        line = where + " is a zorvex program without its picture and text (zorvex-pack --out makes one with them)";
        return false;
    }
    UseContainerOffsets(slot->text_offset, slot->picture_offset);
    return true;
}

constexpr const char kNoMemory[] = "zorvex: not enough memory to run the show";

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = host::parse_options(args, error);
    if (!options) {
        std::cerr << "zorvex: " << error << "\nTry 'node zorvex-headless.js --help'.\n";
        return host::kExitUsage;
    }
    switch (options->mode) {
    case host::Mode::Help:
        std::cout << host::usage_text(host::kHeadlessFront, kHeading);
        return 0;
    case host::Mode::Version:
        std::cout << "zorvex-headless " ZORVEX_VERSION "\n";
        return 0;
    case host::Mode::Headless:
        break;
    case host::Mode::Window:
    case host::Mode::Record:
        std::cerr << "zorvex: only --headless runs under node (the window and --record are zorvex.exe's)\n"
                     "Try 'node zorvex-headless.js --help'.\n";
        return host::kExitUsage;
    }
    files::protect("zorvex.exe", "the file the show reads its picture and text from");
    std::string line;
    if (!use_offsets_of_program(line)) {
        std::cerr << files::message_line("zorvex: " + line) << '\n';
        return host::kExitFailed;
    }
    return host::run_headless_mode(*options);
}

}  // namespace

int main(int argc, char** argv) {
    // As zorvex.exe: memory that runs out (the WebAssembly memory that
    // cannot grow) ends the run in one line, its outputs removed.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << kNoMemory << '\n';
        return host::kExitFailed;
    }
}

// The headless host compiled to WebAssembly and run by node: the same
// options, trace and frame dumps as zorvex.exe --headless, so that its
// traces can be set beside the native build's. It reads zorvex.exe in the
// current folder like the native program; the offsets of the blocks come
// from that file's slot, since this image's own slot is never patched.
#include <iostream>
#include <string>
#include <vector>

#include "content/container.h"
#include "files/input.h"
#include "files/output.h"
#include "host/exit_codes.h"
#include "host/headless/headless.h"
#include "host/options.h"
#include "intro/container.h"

#ifndef ZORVEX_VERSION
#define ZORVEX_VERSION "0"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = host::parse_options(args, error);
    if (options && options->mode == host::Mode::Version) {
        std::cout << "zorvex-headless " ZORVEX_VERSION "\n";
        return 0;
    }
    if (!options || options->mode != host::Mode::Headless) {
        std::cerr << "zorvex-headless: " << (options ? "only --headless runs here" : error) << '\n';
        return host::kExitUsage;
    }
    files::protect("zorvex.exe", "the file the show reads its picture and text from");
    auto file = files::read_file("zorvex.exe", error);
    if (file) {
        auto slot = container::FindSlot(*file, error);
        if (slot && slot->patched()) UseContainerOffsets(slot->text_offset, slot->picture_offset);
    }
    return host::run_headless_mode(*options);
}

// The facts the pages' scripts share with the program, written at build
// time from the program's own constants (run under node):
//   node zorvex-web-facts.js OUT.json
// compose.mjs gives each to the scripts as ZORVEX_<NAME> (its name in
// capitals), so that none is written down twice.
#include <cstdio>

#include "intro/container_format.h"
#include "platform/vga.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvex-web-facts OUT.json\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    // Enough digits that the script's number is the program's exactly.
    std::fprintf(out, "{\n  \"frame_hz\": %.17g,\n  \"tune_max_bytes\": %zu\n}\n", pc::kFrameHz, kTuneMaxBytes);
    return std::fclose(out) == 0 ? 0 : 1;
}

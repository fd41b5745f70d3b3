// The facts the pages' scripts share with the program, written at build
// time from the program's own constants (run under node):
//   node zorvex-web-facts.js OUT.json
// compose.mjs gives each to the scripts as ZORVEX_<NAME> (its name in
// capitals), so that none is written down twice.
#include <cstdio>

#include "host/web/shared_intro.h"
#include "host/web/video/export.h"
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
    std::fprintf(out, "{\n  \"frame_hz\": %.17g,\n  \"tune_max_bytes\": %zu,\n", pc::kFrameHz, kTuneMaxBytes);
    // The video's frame at each size.
    std::fprintf(out, "  \"video_sizes\": {\"best\": [%d, %d], \"chats\": [%d, %d]},\n", host::video::kBestWidth,
                 host::video::kBestHeight, host::video::kChatWidth, host::video::kChatHeight);
    // What can go wrong with a short link, as the page tells the program.
    using host::ShareFailure;
    std::fprintf(out,
                 "  \"share_failures\": {\"none\": %d, \"insecure\": %d, \"gone\": %d, \"changed\": %d, "
                 "\"offline\": %d, \"down\": %d, \"slow\": %d}\n}\n",
                 int(ShareFailure::NoService), int(ShareFailure::Insecure), int(ShareFailure::Gone),
                 int(ShareFailure::Changed), int(ShareFailure::Offline), int(ShareFailure::Down),
                 int(ShareFailure::Slow));
    return std::fclose(out) == 0 ? 0 : 1;
}

// Until the window and the recorder exist, say so plainly.
#include <iostream>

#include "host/window.h"

namespace host {

int run_window(const Options&) {
    std::cerr << "zorvex: this build has no window yet; use --headless\n";
    return 1;
}

int run_record(const Options&) {
    std::cerr << "zorvex: this build cannot record yet; use --headless --dump-frames\n";
    return 1;
}

}  // namespace host

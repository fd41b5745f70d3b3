// Until the recorder exists, say so plainly.
#include <iostream>

#include "host/window.h"

namespace host {

int run_record(const Options&) {
    std::cerr << "zorvex: this build cannot record yet; use --headless --dump-frames\n";
    return 1;
}

}  // namespace host

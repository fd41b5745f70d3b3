// Until the window exists, say so plainly.
#include <iostream>

#include "host/window.h"

namespace host {

int run_window(const Options&) {
    std::cerr << "zorvex: this build has no window yet; use --headless\n";
    return 1;
}

}  // namespace host

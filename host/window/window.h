// The window: the show in an SDL2 window, paced by the display's clock.
#pragma once
#include "host/options.h"

namespace host {

int run_window(const Options& options);

}  // namespace host

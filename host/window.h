// The front ends that show the show: the window and the recorder.
#pragma once
#include "host/options.h"

namespace host {

int run_window(const Options& options);
int run_record(const Options& options);

}  // namespace host

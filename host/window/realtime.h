// The frames are shown on time only if the program wakes on time: on a busy
// machine an ordinary process can wait milliseconds for a core. Where the
// system allows it, the thread that paces the show asks for a low real-time
// priority; it sleeps nearly all of every frame, and a limit on the CPU time
// it may take without sleeping guards against it ever holding a core.
#pragma once

namespace host {

// Whether the thread now runs at real-time priority. ZORVEX_REALTIME=0
// leaves the scheduling as it is.
bool request_realtime();
// Back to ordinary scheduling.
void end_realtime();

// Timer slack of a microsecond: the thread wakes within microseconds of the
// time it asked for.
void wake_on_time();

}  // namespace host

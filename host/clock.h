// The monotonic clock that the hosts on real time pace and time out by.
#pragma once
#include <cstdint>

namespace host {

// Nanoseconds on the monotonic clock (safe in a signal handler).
int64_t monotonic_ns();

// Sleeps until `when_ns` on the monotonic clock. False when a signal handler
// ran first: the caller looks whether to stop, and may sleep again.
bool sleep_until_ns(int64_t when_ns);

}  // namespace host

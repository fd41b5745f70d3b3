// Signals that end a run on real time (the window, the recorder). While a
// guard lives, each signal it catches is only counted, with the time of the
// first; the run looks at the count where it can stop. Without SA_RESTART a
// blocking call returns at once when one comes.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace host {

class SignalGuard {
public:
    // Counts `caught` and ignores `ignored` until the guard goes; the count
    // starts at zero. One guard at a time.
    explicit SignalGuard(std::initializer_list<int> caught, std::initializer_list<int> ignored = {});
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
};

// How many signals the guard caught (at most 100).
int signals_caught();
// When the first came, on the monotonic clock (host/clock.h); 0 before it.
int64_t first_signal_ns();

}  // namespace host

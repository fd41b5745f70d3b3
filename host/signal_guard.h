// Signals that end a run on real time (the window, the recorder). While a
// guard lives, each signal it catches is only counted, with the time of the
// first; the run looks at the count where it can stop. Without SA_RESTART a
// blocking call returns at once when one comes.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace host {

// The signals that end such a run, with its last line (the window's
// --stats, the recorder's file of the frames so far): Ctrl-C, kill's
// default, the terminal closing, and the two user signals, which mean
// nothing else here and would otherwise end the run without a word.
// SIGQUIT keeps its default action: it asks for a core dump.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2};

class SignalGuard {
public:
    // Counts `caught` and ignores `ignored` until the guard goes; the count
    // starts at zero. One guard at a time.
    explicit SignalGuard(std::initializer_list<int> caught, std::initializer_list<int> ignored = {});
    // Counts kStopSignals and ignores SIGPIPE, so that a closed pipe or
    // terminal is a failed write, never the end of the run.
    static SignalGuard stopping_run();
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    SignalGuard(const int* caught, size_t caught_count, const int* ignored, size_t ignored_count);
    void start(const int* caught, size_t caught_count, const int* ignored, size_t ignored_count);
};

// How many signals the guard caught (at most 100).
int signals_caught();
// When the first came, on the monotonic clock (host/clock.h); 0 before it.
int64_t first_signal_ns();

}  // namespace host

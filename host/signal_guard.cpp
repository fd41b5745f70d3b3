/*
 * Replaces the actions of chosen signals while a guard lives and puts the old ones back when it
 * goes. Both constructors end in start(), which zeroes the counters before the handler can run;
 * the handler then writes them and the two free functions read them. They keep their values after
 * the guard is gone, until the next one starts.
 */
#include "host/signal_guard.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <stdexcept>

#include "host/clock.h"

namespace host {
namespace {

volatile std::sig_atomic_t g_caught = 0;
std::atomic<int64_t> g_first_ns{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the signal handler stores the time of the first signal");

constexpr size_t kMostSignals = 8;
struct Saved {
    int signal = 0;
    struct sigaction old {};
};
Saved g_saved[kMostSignals];
size_t g_saved_count = 0;
bool g_active = false;

extern "C" void on_signal(int) {
    if (g_caught == 0) g_first_ns.store(monotonic_ns(), std::memory_order_relaxed);
    // Stops at 100, as sig_atomic_t is only sure to hold values up to 127.
    if (g_caught < 100) g_caught = g_caught + 1;
}

void install(int signal, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART
    Saved& saved = g_saved[g_saved_count++];
    saved.signal = signal;
    ::sigaction(signal, &sa, &saved.old);
}

}  // namespace

SignalGuard::SignalGuard(std::initializer_list<int> caught, std::initializer_list<int> ignored) {
    start(caught.begin(), caught.size(), ignored.begin(), ignored.size());
}

SignalGuard SignalGuard::stopping_run() {
    static constexpr int kIgnored[] = {SIGPIPE};
    return SignalGuard(kStopSignals, std::size(kStopSignals), kIgnored, std::size(kIgnored));
}

SignalGuard::SignalGuard(const int* caught, size_t caught_count, const int* ignored, size_t ignored_count) {
    start(caught, caught_count, ignored, ignored_count);
}

void SignalGuard::start(const int* caught, size_t caught_count, const int* ignored, size_t ignored_count) {
    // Both checks come before any state changes, so a refused guard leaves the living one's saved
    // actions and count alone.
    if (g_active) throw std::logic_error("one signal guard at a time");
    if (caught_count + ignored_count > kMostSignals) throw std::logic_error("too many signals for the guard");
    g_active = true;
    g_caught = 0;
    g_first_ns = 0;
    g_saved_count = 0;
    for (size_t i = 0; i < caught_count; ++i) install(caught[i], on_signal);
    for (size_t i = 0; i < ignored_count; ++i) install(ignored[i], SIG_IGN);
}

SignalGuard::~SignalGuard() {
    // Last to first: for a signal listed twice, the second entry saved the guard's own action and
    // the first the original, which must be put back last.
    for (size_t i = g_saved_count; i-- > 0;) ::sigaction(g_saved[i].signal, &g_saved[i].old, nullptr);
    g_saved_count = 0;
    g_active = false;
}

int signals_caught() { return g_caught; }

int64_t first_signal_ns() { return g_first_ns.load(std::memory_order_relaxed); }

}  // namespace host

/*
 * Reads and sleeps on CLOCK_MONOTONIC in nanoseconds, which setting the wall clock does not
 * disturb.
 */
#include "host/clock.h"

#include <cerrno>
#include <time.h>

namespace host {

int64_t monotonic_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool sleep_until_ns(int64_t when_ns) {
    const timespec t{time_t(when_ns / 1'000'000'000), long(when_ns % 1'000'000'000)};
    // The deadline is absolute, so sleeping again after EINTR adds no drift.
    return ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != EINTR;
}

}  // namespace host

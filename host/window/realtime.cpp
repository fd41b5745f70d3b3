/*
 * Moves the calling thread to the lowest round-robin real-time priority and back, and tightens its
 * timer slack. The CPU limit and the SIGXCPU handler are set up before the priority is raised,
 * because that signal's default action ends the process.
 */
#include "host/window/realtime.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace host {

bool request_realtime() {
#ifdef __linux__
    const char* env = std::getenv("ZORVEX_REALTIME");
    if (env && std::strcmp(env, "0") == 0) return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0) {
        constexpr rlim_t kRunWithoutSleepUs = 200000;
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kRunWithoutSleepUs) {
            limit.rlim_cur = kRunWithoutSleepUs;
            // The hard limit kills the process outright, so it lies at 400 ms, leaving the handler
            // time to act after the soft limit's 200 ms.
            if (limit.rlim_max == RLIM_INFINITY) limit.rlim_max = 2 * kRunWithoutSleepUs;
            setrlimit(RLIMIT_RTTIME, &limit);
        }
    }
    // Over the limit, the kernel sends SIGXCPU: the thread goes back to
    // ordinary scheduling and the show goes on.
    struct sigaction sa {};
    sa.sa_handler = [](int) {
        sched_param ordinary{};
        sched_setscheduler(0, SCHED_OTHER, &ordinary);
    };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGXCPU, &sa, nullptr);
    sched_param param{};
    param.sched_priority = 1;
    // Threads and children started later begin with ordinary scheduling. Without the permission
    // this fails and the show runs on as before.
    return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
#else
    return false;
#endif
}

void end_realtime() {
#ifdef __linux__
    sched_param param{};
    sched_setscheduler(0, SCHED_OTHER, &param);
#endif
}

void wake_on_time() {
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1000UL);
#endif
}

}  // namespace host

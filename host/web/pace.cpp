/*
 * Picks at each retrace between showing a frame and running on to catch up.
 */
#include "host/web/pace.h"

namespace host {

PageClock::Step PageClock::at_retrace(uint32_t frame, double now_ms) {
    if (!started_) {
        restart(frame, now_ms);
        return Step::Show;
    }
    // Four periods are about 57 ms: 60 ms late restarts, 50 ms does not.
    if (now_ms - due(frame) > kResyncFrames * kPeriodMs) {
        ++resyncs_;
        restart(frame, now_ms);
        return Step::Show;
    }
    return next_due(frame, now_ms) ? Step::RunOn : Step::Show;
}

void PageClock::restart(uint32_t frame, double now_ms) {
    started_ = true;
    start_frame_ = frame;
    start_ms_ = now_ms;
}

}  // namespace host

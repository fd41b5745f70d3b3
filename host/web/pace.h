// The page's retrace clock: when each frame of the stand-in PC is due, in
// milliseconds of the page's clock (performance.now()). It reads no clock
// itself, so it can be tested anywhere.
#pragma once
#include <cstdint>

#include "platform/vga.h"

namespace host {

class PageClock {
public:
    static constexpr double kFrameHz = pc::kFrameHz;
    // Further behind than this many frames, the clock starts anew from now
    // instead of rushing through the missed frames.
    static constexpr int kResyncFrames = 4;

    enum class Step {
        RunOn,  // the next frame is due already: this one is not shown
        Show,   // this frame is the latest due: show it, then wait for the next
    };

    // The program has come to the start of retrace `frame` at `now_ms`.
    Step at_retrace(uint32_t frame, double now_ms);
    // Whether the frame after `frame` is due at `now_ms`.
    bool next_due(uint32_t frame, double now_ms) const { return due(frame + 1) <= now_ms; }
    // `frame` is due at `now_ms`; the ones after it follow at the frame rate.
    void restart(uint32_t frame, double now_ms);
    // The next retrace, whatever frame it is, starts the clock anew (the
    // show was paused, or waited for a key).
    void restart_at_next() { started_ = false; }

    double due(uint32_t frame) const { return start_ms_ + (double(frame) - double(start_frame_)) * kPeriodMs; }
    uint64_t resyncs() const { return resyncs_; }

    static constexpr double kPeriodMs = 1000.0 / kFrameHz;

private:
    bool started_ = false;
    uint32_t start_frame_ = 0;
    double start_ms_ = 0;
    uint64_t resyncs_ = 0;
};

}  // namespace host

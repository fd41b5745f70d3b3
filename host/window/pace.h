// The window's retrace clock: when each frame of the stand-in PC is due on
// the screen, and how well the window kept to it. Times are nanoseconds of
// a monotonic clock; the clock itself never reads one, so it can be tested.
#pragma once
#include <cstdint>

namespace host {

struct PaceStats {
    uint64_t frames = 0;          // frames presented
    uint64_t late = 0;            // presented more than kLateNs after their time
    uint64_t resyncs = 0;         // times the clock gave up catching up and started anew
    int64_t worst_late_ns = 0;    // the largest lateness of any frame (0 if none was late at all)
    uint32_t worst_frame = 0;     // the frame it was
    int64_t first_shown_ns = 0;
    int64_t last_shown_ns = 0;
};

class RetraceClock {
public:
    // A frame shown up to this long after its time counts as on time.
    static constexpr int64_t kLateNs = 1000000;
    // Further behind than this many frames, the clock starts anew from now
    // instead of rushing through the missed frames.
    static constexpr int kResyncFrames = 4;

    explicit RetraceClock(double frame_hz);

    // The program has come to the start of retrace `frame` at `now_ns`:
    // returns the time the frame is due on the screen (earlier than `now_ns`
    // when the program fell behind: show it at once).
    int64_t due(uint32_t frame, int64_t now_ns);
    // `frame`, due at `due_ns`, went to the screen at `shown_ns`.
    void shown(uint32_t frame, int64_t due_ns, int64_t shown_ns);
    // With presentation that waits for the display's refresh, the program is
    // woken this long before the refresh its frame is meant for.
    static constexpr int64_t kRefreshLeadNs = 2000000;
    // Presentation that should wait for the display's refresh took from
    // `start_ns` to `end_ns` for `frame`. If it waited, it returned at the
    // refresh, and the next frames are due kRefreshLeadNs before the
    // following refreshes: the clock locks to the display. Presentation that
    // is merely slow (it blocks, but its returns are not one refresh apart)
    // is found out after a few frames and then never trusted again.
    void refresh_presented(uint32_t frame, int64_t start_ns, int64_t end_ns);
    bool locked_to_refresh() const { return locked_; }
    // The program waited (for a key) and time passed on purpose: the next
    // frame is due when it comes.
    void restart();

    int64_t period_ns() const { return period_ns_; }
    const PaceStats& stats() const { return stats_; }

private:
    void lock_to(uint32_t frame, int64_t vblank_ns);

    int64_t period_ns_;
    double period_exact_ns_;
    // Locking to the display's refresh.
    bool refresh_trusted_ = true;
    bool locked_ = false;
    int refresh_misses_ = 0;
    int64_t last_refresh_ns_ = 0;
    bool anchored_ = false;
    uint32_t anchor_frame_ = 0;
    int64_t anchor_ns_ = 0;
    PaceStats stats_;
};


// The window's size as a whole multiple of base_w x base_h (320 x 240 for
// 4:3): the largest that leaves room for the desktop's decorations, at least 1.
int default_window_scale(int usable_w, int usable_h, int base_w, int base_h);

}  // namespace host

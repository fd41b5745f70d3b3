#include "host/window/pace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host {

RetraceClock::RetraceClock(double frame_hz)
    : period_ns_(int64_t(std::llround(1e9 / frame_hz))), period_exact_ns_(1e9 / frame_hz) {}

int64_t RetraceClock::due(uint32_t frame, int64_t now_ns) {
    if (!anchored_) {
        anchored_ = true;
        anchor_frame_ = frame;
        anchor_ns_ = now_ns;
        return now_ns;
    }
    const int64_t due_ns = anchor_ns_ + int64_t(std::llround(double(frame - anchor_frame_) * period_exact_ns_));
    if (now_ns - due_ns > kResyncFrames * period_ns_) {
        // Too far behind to catch up unnoticed: this frame is late, the next
        // ones follow it at the normal pace.
        anchor_frame_ = frame;
        anchor_ns_ = now_ns;
        ++stats_.resyncs;
    }
    return due_ns;
}

void RetraceClock::shown(uint32_t frame, int64_t due_ns, int64_t shown_ns) {
    if (stats_.frames == 0) stats_.first_shown_ns = shown_ns;
    ++stats_.frames;
    stats_.last_shown_ns = shown_ns;
    const int64_t late_ns = shown_ns - due_ns;
    if (late_ns > stats_.worst_late_ns) {
        stats_.worst_late_ns = late_ns;
        stats_.worst_frame = frame;
    }
    if (late_ns > kLateNs) ++stats_.late;
}

void RetraceClock::lock_to(uint32_t frame, int64_t vblank_ns) {
    anchored_ = true;
    anchor_frame_ = frame;
    anchor_ns_ = vblank_ns - kRefreshLeadNs;
}

void RetraceClock::refresh_presented(uint32_t frame, int64_t start_ns, int64_t end_ns) {
    constexpr int kMissesToDistrust = 3;
    constexpr int64_t kToleranceNs = 1000000;
    if (!refresh_trusted_) return;
    const bool waited = end_ns - start_ns >= kRefreshLeadNs / 2;
    if (locked_ && waited) {
        // Locked, the last return was at a refresh: this one should be one
        // refresh later (or a whole number of them, when one was missed).
        const int64_t since = end_ns - last_refresh_ns_;
        const int64_t refreshes = std::max<int64_t>(1, (since + period_ns_ / 2) / period_ns_);
        const bool on_refresh = std::abs(since - refreshes * period_ns_) <= kToleranceNs;
        refresh_misses_ = on_refresh ? 0 : refresh_misses_ + 1;
        if (refresh_misses_ >= kMissesToDistrust) {
            refresh_trusted_ = false;
            locked_ = false;
            return;
        }
    }
    locked_ = waited;
    last_refresh_ns_ = end_ns;
    if (waited) lock_to(frame, end_ns);
}

void RetraceClock::restart() { anchored_ = false; }

int default_window_scale(int usable_w, int usable_h, int base_w, int base_h) {
    // Room for a title bar, a frame and a panel.
    constexpr int kMarginW = 32;
    constexpr int kMarginH = 64;
    if (base_w <= 0 || base_h <= 0) return 1;
    const int by_w = (usable_w - kMarginW) / base_w;
    const int by_h = (usable_h - kMarginH) / base_h;
    return std::max(1, std::min(by_w, by_h));
}

}  // namespace host

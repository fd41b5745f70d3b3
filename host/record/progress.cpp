/*
 * Reports a recording's progress to a stream, by rewriting one terminal line or by appending plain
 * lines to a log. The running update and the closing wait share the time of the last write, so the
 * 100 ms limit on a terminal spans the change from one to the other. A terminal line is left
 * without a newline, so it must be cleared before other text is written.
 */
#include "host/record/progress.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace host {

Progress::Progress(std::ostream& err, bool terminal, std::string name, uint64_t total, Clock::time_point start)
    : err_(err), terminal_(terminal), name_(std::move(name)), total_(total), start_(start), last_(start) {}

void Progress::update(uint64_t written, Clock::time_point now) {
    if (terminal_) {
        // The first call gets through at once, though last_ starts out equal to start_.
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
        err_ << '\r' << line(written, now) << "\033[K" << std::flush;
        showing_ = true;
    } else {
        if (written < next_plain_) return;
        // The count may jump past a multiple, so the next threshold is worked out from it: 2500
        // gives 3000.
        next_plain_ = (written / kPlainEvery + 1) * kPlainEvery;
        err_ << line(written, now) << '\n' << std::flush;
    }
    shown_ = true;
    last_ = now;
}

void Progress::finishing(uint64_t given, uint64_t encoded, Clock::time_point now) {
    const std::string head = "zorvex: recording " + name_ + ": " + (given == 1 ? "the frame" : "all " + frames_count(given)) +
                             " given, waiting for ffmpeg to finish the file";
    if (terminal_) {
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
        err_ << '\r' << head << " (" << std::min(encoded, given) << " encoded)\033[K" << std::flush;
        showing_ = shown_ = true;
        last_ = now;
    } else if (shown_ && !said_finishing_) {
        // A log with no progress line yet, as when under 1000 frames were written, doesn't get
        // this one either.
        err_ << head << '\n' << std::flush;
    }
    said_finishing_ = true;
}

void Progress::clear() {
    if (showing_) err_ << "\r\033[K" << std::flush;
    showing_ = false;
}

double Progress::seconds(Clock::time_point now) const {
    return std::chrono::duration<double>(now - start_).count();
}

std::string Progress::rate(uint64_t written, Clock::time_point now) const {
    const double s = seconds(now);
    char b[32];
    // With no time elapsed the rate is 0, not a division by zero.
    std::snprintf(b, sizeof b, "%.0f", s > 0 ? double(written) / s : 0.0);
    return b;
}

std::string Progress::line(uint64_t written, Clock::time_point now) const {
    std::ostringstream s;
    s << "zorvex: recording " << name_ << ": frame " << written << " of " << total_ << ", " << rate(written, now)
      << " frames per second";
    return s.str();
}

std::string frames_count(uint64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

}  // namespace host

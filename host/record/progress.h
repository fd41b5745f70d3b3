// The recorder's progress line on standard error: frames written, the total
// the run will have, and frames per second. On a terminal one line is
// rewritten in place (at most ten times a second); otherwise a plain line
// every thousand frames, so logs stay short.
#pragma once
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace host {

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr uint64_t kPlainEvery = 1000;

    Progress(std::ostream& err, bool terminal, std::string name, uint64_t total,
             Clock::time_point start = Clock::now());

    void update(uint64_t written, Clock::time_point now = Clock::now());
    // Clears the line on a terminal, before other text is written.
    void clear();

    double seconds(Clock::time_point now = Clock::now()) const;
    // Frames per second so far, rounded.
    std::string rate(uint64_t written, Clock::time_point now = Clock::now()) const;

private:
    std::string line(uint64_t written, Clock::time_point now) const;

    std::ostream& err_;
    const bool terminal_;
    const std::string name_;
    const uint64_t total_;
    const Clock::time_point start_;
    Clock::time_point last_;
    bool shown_ = false;
    uint64_t next_plain_ = kPlainEvery;
    bool showing_ = false;
};

}  // namespace host

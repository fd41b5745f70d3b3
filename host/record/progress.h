// The recorder's progress line on standard error: frames written, the total
// the run will have, and frames per second. On a terminal one line is
// rewritten in place (at most ten times a second); otherwise a plain line
// every thousand frames, so logs stay short. Once every frame has gone to
// ffmpeg, the line says that it waits for ffmpeg to finish the file.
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
    // Every frame given, ffmpeg finishing the file, `encoded` of them done
    // so far by its own count. On a terminal the line is rewritten as
    // update's is; elsewhere one line says it, in a log that has shown the
    // recording's progress.
    void finishing(uint64_t given, uint64_t encoded, Clock::time_point now = Clock::now());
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
    bool said_finishing_ = false;
};

// "1 frame", "2 frames".
std::string frames_count(uint64_t n);

}  // namespace host

// Turns screen snapshots into video frames on a few worker threads and hands
// the frames, in order, to a sink (the encoder's pipe). The program only
// waits when every slot is busy, so a slow encoder holds the show back but
// converting the frames does not.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "host/screen.h"

namespace host {

// The video frame of a snapshot: RGB at its own size, then the crisp scale
// (integer prescale, smooth stretch) to width x height. `native` is scratch.
void video_frame(const Snapshot& snapshot, int width, int height, std::vector<uint8_t>& native,
                 std::vector<uint8_t>& out);

class FramePipeline {
public:
    // The sink gets each frame (width * height * 3 bytes); false stops the
    // pipeline: later frames are dropped and failed() turns true.
    using Sink = std::function<bool(const uint8_t* frame, size_t bytes)>;

    FramePipeline(int width, int height, int workers, Sink sink);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Takes the screen as it stands now (take_snapshot) as the next frame.
    void submit_screen(uint32_t frame);
    // Queues a snapshot as the next frame (swapped out of `snapshot`).
    void submit(Snapshot& snapshot);
    // Waits until every queued frame has gone to the sink (or was dropped);
    // the timed form says whether that happened within `timeout`.
    void finish();
    bool finish_for(std::chrono::milliseconds timeout);

    bool failed() const;
    // Frames the sink has taken.
    uint64_t frames_written() const;

private:
    enum class SlotState { Free, Queued, Converting, Ready };
    struct Slot {
        SlotState state = SlotState::Free;
        uint64_t sequence = 0;
        Snapshot snapshot;
        std::vector<uint8_t> native;
        std::vector<uint8_t> frame;
    };

    Slot& acquire_slot();
    void queue(Slot& slot);
    void convert_loop();
    void write_loop();

    const int width_;
    const int height_;
    Sink sink_;
    std::vector<Slot> slots_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t next_submit_ = 0;   // sequence of the next frame submitted
    uint64_t next_convert_ = 0;  // next sequence a worker takes
    uint64_t next_write_ = 0;    // next sequence the writer sends
    uint64_t written_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    std::vector<std::thread> threads_;
};

// Starts a thread with SIGINT, SIGTERM and SIGHUP blocked, so that those
// reach the thread that runs the show.
std::thread start_quiet_thread(std::function<void()> body);

}  // namespace host

// Turns screen snapshots into video frames on a few worker threads and hands
// the frames, in order, to a sink (the encoder's pipe). The program only
// waits when every slot is busy, so a slow encoder holds the show back but
// converting the frames does not.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

#include "host/record/ffmpeg.h"
#include "host/screen.h"

namespace host {

// XRGB8888 words (0xFFrrggbb, w x h, rows packed) as planar 4:2:0 YCbCr,
// BT.709 with limited range: Y at full size, then Cb and Cr each at half
// width and height (rounded up), from the mean colour of each 2 x 2 block.
// `out` receives frame_bytes of that size.
void xrgb_to_yuv420(const uint32_t* xrgb, int w, int h, uint8_t* out);

// Scratch space for video_frame, kept from frame to frame.
struct FrameScratch {
    std::vector<uint32_t> native;
    std::vector<uint32_t> scaled;
};

// The video frame of a snapshot: the screen as XRGB at its own size, the
// crisp scale (integer prescale, smooth stretch) to the shape's size, then
// the shape's pixels.
void video_frame(const Snapshot& snapshot, const VideoShape& shape, FrameScratch& scratch, std::vector<uint8_t>& out);

// A thread with the signals that end a run (host/signal_guard.h) blocked,
// so that they reach the thread that runs the show, and a stack of
// kQuietStackBytes: the workers only convert and write, and the default
// 8 MiB of address space each would count against a memory limit. It is
// joined when it goes. Starting it throws std::system_error when the
// system has no room for another thread.
class QuietThread {
public:
    static constexpr size_t kQuietStackBytes = 512 * 1024;
    explicit QuietThread(std::function<void()> body);
    ~QuietThread();
    QuietThread(const QuietThread&) = delete;
    QuietThread& operator=(const QuietThread&) = delete;

private:
    static void* run(void* self);
    std::function<void()> body_;
    pthread_t thread_{};
};

class FramePipeline {
public:
    // The sink gets each frame (width * height * 3 bytes); false stops the
    // pipeline: later frames are dropped and failed() turns true.
    using Sink = std::function<bool(const uint8_t* frame, size_t bytes)>;
    // Turns a snapshot into the bytes of one frame; called on the workers.
    using Convert = std::function<void(const Snapshot& snapshot, FrameScratch& scratch, std::vector<uint8_t>& out)>;

    // `keep_waiting`, when given, is asked every 20 ms while a submit waits
    // for a free slot; when it says no, the submit gives up.
    FramePipeline(const VideoShape& shape, int workers, Sink sink, bool (*keep_waiting)() = nullptr);
    // Frames made by `convert` instead of video_frame.
    FramePipeline(Convert convert, int workers, Sink sink, bool (*keep_waiting)() = nullptr);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Takes the screen as it stands now (take_snapshot) as the next frame.
    // False when keep_waiting gave up before a slot was free.
    bool submit_screen(uint32_t frame);
    // Queues a snapshot as the next frame (swapped out of `snapshot`).
    bool submit(Snapshot& snapshot);
    // Waits until every queued frame has gone to the sink (or was dropped);
    // the timed form says whether that happened within `timeout`.
    void finish();
    bool finish_for(std::chrono::milliseconds timeout);

    bool failed() const;
    // Whether it failed because a frame found no memory to be made in.
    bool out_of_memory() const;
    // Frames the sink has taken.
    uint64_t frames_written() const;

private:
    enum class SlotState { Free, Queued, Converting, Ready };
    struct Slot {
        SlotState state = SlotState::Free;
        uint64_t sequence = 0;
        Snapshot snapshot;
        FrameScratch scratch;
        std::vector<uint8_t> frame;
    };

    void stop_threads();
    Slot* acquire_slot();
    void queue(Slot& slot);
    void convert_loop();
    void write_loop();

    Convert convert_;
    Sink sink_;
    bool (*keep_waiting_)();
    std::vector<Slot> slots_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t next_submit_ = 0;   // sequence of the next frame submitted
    uint64_t next_convert_ = 0;  // next sequence a worker takes
    uint64_t next_write_ = 0;    // next sequence the writer sends
    uint64_t written_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    bool out_of_memory_ = false;
    std::vector<std::unique_ptr<QuietThread>> threads_;
};

}  // namespace host

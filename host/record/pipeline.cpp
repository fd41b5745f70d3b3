#include "host/record/pipeline.h"

#include <csignal>
#include <pthread.h>

#include "host/scaler.h"

namespace host {

void video_frame(const Snapshot& snapshot, int width, int height, std::vector<uint8_t>& native,
                 std::vector<uint8_t>& out) {
    snapshot_rgb(snapshot, native);
    out.resize(size_t(width) * size_t(height) * 3);
    scale_rgb(native.data(), snapshot.width, snapshot.height, out.data(), width, height);
}

std::thread start_quiet_thread(std::function<void()> body) {
    sigset_t quiet, old;
    sigemptyset(&quiet);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&quiet, s);
    pthread_sigmask(SIG_BLOCK, &quiet, &old);
    std::thread t(std::move(body));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

FramePipeline::FramePipeline(int width, int height, int workers, Sink sink)
    : width_(width), height_(height), sink_(std::move(sink)) {
    if (workers < 1) workers = 1;
    // Enough slots that every worker has one while the writer holds another
    // and the program fills the next.
    slots_.resize(size_t(workers) + 2);
    for (int i = 0; i < workers; ++i) threads_.push_back(start_quiet_thread([this] { convert_loop(); }));
    threads_.push_back(start_quiet_thread([this] { write_loop(); }));
}

FramePipeline::~FramePipeline() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

FramePipeline::Slot& FramePipeline::acquire_slot() {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[next_submit_ % slots_.size()];
    changed_.wait(lock, [&] { return slot.state == SlotState::Free; });
    return slot;
}

void FramePipeline::queue(Slot& slot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.sequence = next_submit_++;
        slot.state = SlotState::Queued;
    }
    changed_.notify_all();
}

void FramePipeline::submit_screen(uint32_t frame) {
    Slot& slot = acquire_slot();
    // The slot is ours alone while Free: nobody else touches it.
    take_snapshot(frame, slot.snapshot);
    queue(slot);
}

void FramePipeline::submit(Snapshot& snapshot) {
    Slot& slot = acquire_slot();
    std::swap(slot.snapshot, snapshot);
    queue(slot);
}

void FramePipeline::convert_loop() {
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] {
                return stopping_ || (next_convert_ < next_submit_ &&
                                     slots_[next_convert_ % slots_.size()].state == SlotState::Queued);
            });
            if (next_convert_ >= next_submit_) return;  // stopping, nothing left
            slot = &slots_[next_convert_ % slots_.size()];
            if (slot->state != SlotState::Queued) return;
            ++next_convert_;
            slot->state = SlotState::Converting;
        }
        if (!failed()) video_frame(slot->snapshot, width_, height_, slot->native, slot->frame);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot->state = SlotState::Ready;
        }
        changed_.notify_all();
    }
}

void FramePipeline::write_loop() {
    for (;;) {
        Slot* slot = nullptr;
        bool drop = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] {
                return (next_write_ < next_submit_ &&
                        slots_[next_write_ % slots_.size()].state == SlotState::Ready) ||
                       (stopping_ && next_write_ >= next_submit_);
            });
            if (next_write_ >= next_submit_) return;  // stopping, all written
            slot = &slots_[next_write_ % slots_.size()];
            drop = failed_;
        }
        const bool ok = drop || sink_(slot->frame.data(), slot->frame.size());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ok) failed_ = true;
            if (!drop && ok) ++written_;
            slot->state = SlotState::Free;
            ++next_write_;
        }
        changed_.notify_all();
    }
}

bool FramePipeline::finish_for(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return next_write_ >= next_submit_; });
}

void FramePipeline::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return next_write_ >= next_submit_; });
}

bool FramePipeline::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

uint64_t FramePipeline::frames_written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

}  // namespace host

#include "host/record/pipeline.h"

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstring>
#include <new>
#include <system_error>

#include "host/scaler.h"
#include "host/signal_guard.h"

namespace host {

namespace {

// BT.709 with limited range (Y 16..235, Cb and Cr 16..240) in 15-bit fixed
// point: Y = 16 + 219/255 (0.2126 R + 0.7152 G + 0.0722 B), Cb and Cr the
// scaled differences of blue and red from it. Every coefficient fits 16
// bits and every product 32, which compilers turn into vector multiplies
// of 16-bit lanes.
constexpr int kShift = 15;
constexpr int16_t fixed(double v) { return int16_t(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5)); }
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr double kYScale = 219.0 / 255.0, kCScale = 224.0 / 255.0;
constexpr int16_t kYr = fixed(kYScale * kKr), kYg = fixed(kYScale * kKg), kYb = fixed(kYScale * kKb);
constexpr int16_t kCbR = fixed(-kCScale * kKr / (2 * (1 - kKb))), kCbG = fixed(-kCScale * kKg / (2 * (1 - kKb))),
                  kCbB = fixed(kCScale * 0.5);
constexpr int16_t kCrR = fixed(kCScale * 0.5), kCrG = fixed(-kCScale * kKg / (2 * (1 - kKr))),
                  kCrB = fixed(-kCScale * kKb / (2 * (1 - kKr)));

inline int16_t red(uint32_t p) { return int16_t(p >> 16 & 0xFF); }
inline int16_t green(uint32_t p) { return int16_t(p >> 8 & 0xFF); }
inline int16_t blue(uint32_t p) { return int16_t(p & 0xFF); }

void luma_row(const uint32_t* s, uint8_t* y, int w) {
    constexpr int32_t kOffset = (16 << kShift) + (1 << (kShift - 1));
    for (int x = 0; x < w; ++x) {
        const uint32_t p = s[x];
        y[x] = uint8_t((int32_t(red(p)) * kYr + int32_t(green(p)) * kYg + int32_t(blue(p)) * kYb + kOffset) >>
                       kShift);
    }
}

// Cb and Cr from the sums of four pixels' red, green and blue: two more
// bits to shift away; 128 added first keeps the sums positive.
constexpr int32_t kChromaOffset = (128 << (kShift + 2)) + (1 << (kShift + 1));
inline uint8_t cb_of(int16_t r, int16_t g, int16_t b) {
    return uint8_t((int32_t(r) * kCbR + int32_t(g) * kCbG + int32_t(b) * kCbB + kChromaOffset) >> (kShift + 2));
}
inline uint8_t cr_of(int16_t r, int16_t g, int16_t b) {
    return uint8_t((int32_t(r) * kCrR + int32_t(g) * kCrG + int32_t(b) * kCrB + kChromaOffset) >> (kShift + 2));
}

// Cb and Cr of the 2 x 2 blocks of rows s0 and s1 (the same row at an odd
// height's end; the last column doubled at an odd width's end). The four
// pixels are summed in 16-bit lanes of a word, red and blue in one, green
// in the other.
void chroma_row(const uint32_t* s0, const uint32_t* s1, uint8_t* cb, uint8_t* cr, int w) {
    const int pairs = w / 2;
    for (int x = 0; x < pairs; ++x) {
        const uint32_t a = s0[2 * x], b = s0[2 * x + 1], c = s1[2 * x], d = s1[2 * x + 1];
        const uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu);
        const uint32_t g = (a >> 8 & 0xFFu) + (b >> 8 & 0xFFu) + (c >> 8 & 0xFFu) + (d >> 8 & 0xFFu);
        const int16_t r_sum = int16_t(rb >> 16), b_sum = int16_t(rb & 0xFFFFu), g_sum = int16_t(g);
        cb[x] = cb_of(r_sum, g_sum, b_sum);
        cr[x] = cr_of(r_sum, g_sum, b_sum);
    }
    if (w % 2) {
        const uint32_t a = s0[w - 1], c = s1[w - 1];
        const int16_t r_sum = int16_t(2 * (red(a) + red(c))), g_sum = int16_t(2 * (green(a) + green(c))),
                      b_sum = int16_t(2 * (blue(a) + blue(c)));
        cb[pairs] = cb_of(r_sum, g_sum, b_sum);
        cr[pairs] = cr_of(r_sum, g_sum, b_sum);
    }
}

}  // namespace

void xrgb_to_yuv420(const uint32_t* xrgb, int w, int h, uint8_t* out) {
    if (w < 1 || h < 1) return;
    const size_t cw = size_t(w + 1) / 2, ch = size_t(h + 1) / 2;
    uint8_t* y_plane = out;
    uint8_t* cb_plane = out + size_t(w) * size_t(h);
    uint8_t* cr_plane = cb_plane + cw * ch;
    // A row that repeats the one above it (most rows, in a frame scaled up
    // by whole pixels) repeats its luma too.
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = xrgb + size_t(y) * size_t(w);
        uint8_t* luma = y_plane + size_t(y) * size_t(w);
        if (y > 0 && std::equal(row, row + w, row - w))
            std::memcpy(luma, luma - w, size_t(w));
        else
            luma_row(row, luma, w);
    }
    for (size_t j = 0; j < ch; ++j) {
        const int y0 = int(2 * j), y1 = std::min(int(2 * j) + 1, h - 1);
        chroma_row(xrgb + size_t(y0) * size_t(w), xrgb + size_t(y1) * size_t(w), cb_plane + j * cw,
                   cr_plane + j * cw, w);
    }
}

void video_frame(const Snapshot& snapshot, const VideoShape& shape, FrameScratch& scratch,
                 std::vector<uint8_t>& out) {
    snapshot_xrgb(snapshot, scratch.native);
    const size_t pixels = size_t(shape.width) * size_t(shape.height);
    scratch.scaled.resize(pixels);
    scale_xrgb(scratch.native.data(), snapshot.width, snapshot.height, scratch.scaled.data(), shape.width,
               shape.height, shape.look);
    out.resize(frame_bytes(shape));
    const uint32_t* p = scratch.scaled.data();
    switch (shape.pixels) {
    case FramePixels::Yuv420:
        xrgb_to_yuv420(p, shape.width, shape.height, out.data());
        break;
    case FramePixels::Bgra:
        // 0xFFrrggbb lies in memory as blue, green, red, 255 on this
        // (little-endian) machine; elsewhere the bytes are put in that order.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out.data(), p, pixels * 4);
        } else {
            for (size_t i = 0; i < pixels; ++i) {
                out[i * 4] = uint8_t(blue(p[i]));
                out[i * 4 + 1] = uint8_t(green(p[i]));
                out[i * 4 + 2] = uint8_t(red(p[i]));
                out[i * 4 + 3] = 0xFF;
            }
        }
        break;
    case FramePixels::Rgb24:
        for (size_t i = 0; i < pixels; ++i) {
            out[i * 3] = uint8_t(red(p[i]));
            out[i * 3 + 1] = uint8_t(green(p[i]));
            out[i * 3 + 2] = uint8_t(blue(p[i]));
        }
        break;
    }
}

QuietThread::QuietThread(std::function<void()> body) : body_(std::move(body)) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kQuietStackBytes);
    sigset_t quiet, old;
    sigemptyset(&quiet);
    for (int s : kStopSignals) sigaddset(&quiet, s);
    pthread_sigmask(SIG_BLOCK, &quiet, &old);
    const int e = pthread_create(&thread_, &attr, run, this);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    if (e != 0) throw std::system_error(e, std::generic_category(), "cannot start a thread");
}

QuietThread::~QuietThread() { pthread_join(thread_, nullptr); }

void* QuietThread::run(void* self) {
    static_cast<QuietThread*>(self)->body_();
    return nullptr;
}

FramePipeline::FramePipeline(const VideoShape& shape, int workers, Sink sink, bool (*keep_waiting)())
    : FramePipeline(
          [shape](const Snapshot& snapshot, FrameScratch& scratch, std::vector<uint8_t>& out) {
              video_frame(snapshot, shape, scratch, out);
          },
          workers, std::move(sink), keep_waiting) {}

FramePipeline::FramePipeline(Convert convert, int workers, Sink sink, bool (*keep_waiting)())
    : convert_(std::move(convert)), sink_(std::move(sink)), keep_waiting_(keep_waiting) {
    if (workers < 1) workers = 1;
    // Enough slots that every worker has one while the writer holds another
    // and the program fills the next.
    slots_.resize(size_t(workers) + 2);
    try {
        for (int i = 0; i < workers; ++i)
            threads_.push_back(std::make_unique<QuietThread>([this] { convert_loop(); }));
        threads_.push_back(std::make_unique<QuietThread>([this] { write_loop(); }));
    } catch (...) {
        // The threads already running wait for work that never comes.
        stop_threads();
        throw;
    }
}

FramePipeline::~FramePipeline() { stop_threads(); }

void FramePipeline::stop_threads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    threads_.clear();
}

FramePipeline::Slot* FramePipeline::acquire_slot() {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[next_submit_ % slots_.size()];
    auto is_free = [&] { return slot.state == SlotState::Free; };
    if (!keep_waiting_) {
        changed_.wait(lock, is_free);
        return &slot;
    }
    while (!changed_.wait_for(lock, std::chrono::milliseconds(20), is_free)) {
        lock.unlock();
        const bool go_on = keep_waiting_();
        lock.lock();
        if (!go_on && !is_free()) return nullptr;
    }
    return &slot;
}

void FramePipeline::queue(Slot& slot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.sequence = next_submit_++;
        slot.state = SlotState::Queued;
    }
    changed_.notify_all();
}

bool FramePipeline::submit_screen(uint32_t frame) {
    Slot* slot = acquire_slot();
    if (!slot) return false;
    // The slot is ours alone while Free: nobody else touches it.
    take_snapshot(frame, slot->snapshot);
    queue(*slot);
    return true;
}

bool FramePipeline::submit(Snapshot& snapshot) {
    Slot* slot = acquire_slot();
    if (!slot) return false;
    std::swap(slot->snapshot, snapshot);
    queue(*slot);
    return true;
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
        bool converted = true;
        if (!failed()) {
            try {
                convert_(slot->snapshot, slot->scratch, slot->frame);
            } catch (const std::bad_alloc&) {
                converted = false;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Failed before the writer takes the slot: it drops the frame.
            if (!converted) failed_ = out_of_memory_ = true;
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

bool FramePipeline::out_of_memory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_of_memory_;
}

uint64_t FramePipeline::frames_written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

}  // namespace host

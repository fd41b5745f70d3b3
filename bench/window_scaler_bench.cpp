// What the window pays per frame to put the screen into a 960 x 720 window:
// the scroller's frames redrawn in part (what the window does), the same
// frames redrawn whole, and the recorder's whole-frame scale_rgb.
//
//   build/bench/window_scaler_bench
//
// Target: a scroller frame well under 0.3 ms (2% of a core at 70 Hz).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/run.h"
#include "host/scaler.h"
#include "host/screen.h"
#include "intro/container.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "tools/container.h"

namespace {

constexpr int kWidth = 960, kHeight = 720;
constexpr uint32_t kFirst = 400, kCount = 70;  // one second of the scroller

// Records the screens of frames kFirst .. kFirst + kCount - 1 as XRGB.
class Collector final : public pc::Host {
public:
    std::vector<std::vector<uint32_t>> frames;
    void retrace_start(uint32_t frame) override {
        if (frame < kFirst) return;
        if (frame >= kFirst + kCount) throw pc::HostStop{0};
        host::take_snapshot(frame, snapshot_);
        frames.emplace_back();
        host::snapshot_xrgb(snapshot_, frames.back());
    }
    void wait_for_key() override { throw pc::HostStop{3}; }

private:
    host::Snapshot snapshot_;
};

const std::vector<std::vector<uint32_t>>* ScrollerFrames() {
    static const std::vector<std::vector<uint32_t>> frames = [] {
        Collector c;
        if (chdir(ZORVEX_BINARY_DIR) != 0) return c.frames;
        std::string error;
        auto file = container::read_file("zorvex.exe", error);
        auto layout = file ? container::read_layout(*file, error) : std::nullopt;
        if (!layout) {
            std::fprintf(stderr, "window_scaler_bench: %s\n", error.c_str());
            return c.frames;
        }
        UseContainerOffsets(int32_t(layout->text_offset), int32_t(layout->picture_offset));
        host::run_program(c, 560 * 1024);
        return c.frames;
    }();
    return frames.size() == kCount ? &frames : nullptr;
}

void Frames(benchmark::State& state, bool whole) {
    const auto* frames = ScrollerFrames();
    if (!frames) return state.SkipWithError("cannot play the show from zorvex.exe in the build folder");
    host::FrameScaler scaler;
    scaler.configure(320, 200, kWidth, kHeight);
    std::vector<uint32_t> target(size_t(kWidth) * kHeight);
    std::vector<host::PixelRect> changed;
    scaler.draw((*frames)[0].data(), target.data(), kWidth * 4, changed);
    size_t i = 1;
    uint64_t pixels = 0;
    for (auto _ : state) {
        if (whole) scaler.invalidate();
        scaler.draw((*frames)[i].data(), target.data(), kWidth * 4, changed);
        for (const host::PixelRect& r : changed) pixels += uint64_t(r.w) * r.h;
        benchmark::DoNotOptimize(target.data());
        if (++i == frames->size()) i = 1;  // frame 0 follows the last one only once
    }
    state.counters["pixels_sent"] = benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
}

void ScrollerFramesInPart(benchmark::State& state) { Frames(state, false); }
void ScrollerFramesWhole(benchmark::State& state) { Frames(state, true); }

void ScaleRgbWholeFrame(benchmark::State& state) {
    const auto* frames = ScrollerFrames();
    if (!frames) return state.SkipWithError("cannot play the show from zorvex.exe in the build folder");
    std::vector<uint8_t> rgb(64000 * 3), out(size_t(kWidth) * kHeight * 3);
    for (size_t p = 0; p < 64000; ++p) {
        const uint32_t v = (*frames)[0][p];
        rgb[p * 3] = uint8_t(v >> 16);
        rgb[p * 3 + 1] = uint8_t(v >> 8);
        rgb[p * 3 + 2] = uint8_t(v);
    }
    for (auto _ : state) {
        host::scale_rgb(rgb.data(), 320, 200, out.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(ScrollerFramesInPart)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollerFramesWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleRgbWholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

// What the window pays per frame to put the screen into its window: the
// scroller's frames redrawn in part from their 8-bit pixels (what the window
// does), the same frames as RGB (compared by their words, as a text screen
// is), redrawn whole, at 960 x 720 and at 1280 x 960 in both looks; the
// recorder's whole-frame scale_xrgb, and the reference scale_rgb that the
// tests check the scalers against.
//
//   build/bench/window_scaler_bench
//
// Target: a scroller frame well under 0.3 ms (2% of a core at 70 Hz).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "content/container.h"
#include "files/input.h"
#include "host/run.h"
#include "host/scaler.h"
#include "host/screen.h"
#include "intro/container.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "reference_scaler.h"

namespace {

constexpr int kWidth = 960, kHeight = 720;
constexpr uint32_t kFirst = 400, kCount = 70;  // one second of the scroller

// Records the screens of frames kFirst .. kFirst + kCount - 1.
class Collector final : public pc::Host {
public:
    std::vector<host::Snapshot> frames;
    void retrace_start(uint32_t frame) override {
        if (frame < kFirst) return;
        if (frame >= kFirst + kCount) throw pc::HostStop{0};
        frames.emplace_back();
        host::take_snapshot(frame, frames.back());
    }
    void wait_for_key() override { throw pc::HostStop{3}; }
};

const std::vector<host::Snapshot>* ScrollerFrames() {
    static const std::vector<host::Snapshot> frames = [] {
        Collector c;
        if (chdir(ZORVEX_BINARY_DIR) != 0) return c.frames;
        std::string error;
        auto file = files::read_file("zorvex.exe", error);
        auto layout = file ? container::ReadLayout(*file, error) : std::nullopt;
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

enum class Input { Indexed, Rgb };

const std::vector<host::Snapshot>* RgbScrollerFrames() {
    static const std::vector<host::Snapshot> frames = [] {
        std::vector<host::Snapshot> out;
        if (const auto* indexed = ScrollerFrames())
            for (const host::Snapshot& s : *indexed) {
                host::Snapshot& t = out.emplace_back();
                t.width = s.width;
                t.height = s.height;
                reference::snapshot_rgb(s, t.pixels);
            }
        return out;
    }();
    return frames.empty() ? nullptr : &frames;
}

void Frames(benchmark::State& state, Input input, bool whole) {
    const auto* frames = input == Input::Indexed ? ScrollerFrames() : RgbScrollerFrames();
    if (!frames) return state.SkipWithError("cannot play the show from zorvex.exe in the build folder");
    const int width = int(state.range(0)), height = int(state.range(1));
    const host::Look look = state.range(2) ? host::Look::Vga : host::Look::Crisp;
    host::FrameScaler scaler;
    scaler.configure(320, 200, width, height, look);
    std::vector<uint32_t> target(size_t(width) * height);
    std::vector<host::PixelRect> changed;
    scaler.draw((*frames)[0], target.data(), width * 4, changed);
    size_t i = 1;
    uint64_t pixels = 0;
    for (auto _ : state) {
        if (whole) scaler.invalidate();
        scaler.draw((*frames)[i], target.data(), width * 4, changed);
        for (const host::PixelRect& r : changed) pixels += uint64_t(r.w) * r.h;
        benchmark::DoNotOptimize(target.data());
        if (++i == frames->size()) i = 1;  // frame 0 follows the last one only once
    }
    state.counters["pixels_sent"] = benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
}

void ScrollerFramesInPart(benchmark::State& state) { Frames(state, Input::Indexed, false); }
void ScrollerFramesInPartFromRgb(benchmark::State& state) { Frames(state, Input::Rgb, false); }
void ScrollerFramesWhole(benchmark::State& state) { Frames(state, Input::Indexed, true); }

void ScaleXrgbWholeFrame(benchmark::State& state) {
    const auto* frames = ScrollerFrames();
    if (!frames) return state.SkipWithError("cannot play the show from zorvex.exe in the build folder");
    std::vector<uint32_t> xrgb, out(size_t(kWidth) * kHeight);
    host::snapshot_xrgb((*frames)[0], xrgb);
    for (auto _ : state) {
        host::scale_xrgb(xrgb.data(), 320, 200, out.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
}

void ScaleRgbWholeFrame(benchmark::State& state) {
    const auto* frames = ScrollerFrames();
    if (!frames) return state.SkipWithError("cannot play the show from zorvex.exe in the build folder");
    std::vector<uint8_t> rgb(64000 * 3), out(size_t(kWidth) * kHeight * 3);
    reference::snapshot_rgb((*frames)[0], rgb);
    for (auto _ : state) {
        reference::scale_rgb(rgb.data(), 320, 200, out.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

// width, height, look (0 crisp, 1 VGA)
#define ZORVEX_SIZES ->Args({960, 720, 0})->Args({1280, 960, 0})->Args({1280, 960, 1})->Unit(benchmark::kMicrosecond)
BENCHMARK(ScrollerFramesInPart) ZORVEX_SIZES;
BENCHMARK(ScrollerFramesInPartFromRgb) ZORVEX_SIZES;
BENCHMARK(ScrollerFramesWhole) ZORVEX_SIZES;
BENCHMARK(ScaleXrgbWholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleRgbWholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

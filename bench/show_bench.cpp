// The whole show on the headless host, with and without the trace, and the
// cost of the scroller's frames on their own.
//
//   build/bench/show_bench
//
// Target: at least 20,000 frames per second without the trace.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>

#include "content/container.h"
#include "files/input.h"
#include "graphics/font.h"
#include "graphics/rects.h"
#include "host/headless/headless.h"
#include "host/trace.h"
#include "intro/container.h"
#include "intro/intro.h"
#include "intro/scroller.h"
#include "intro/scrolltext.h"
#include "intro/stars.h"
#include "platform/bios.h"
#include "platform/host.h"
#include "platform/keyboard.h"

namespace {

// The show reads zorvex.exe from the build folder at the offsets of its slot.
bool EnterBuildFolder() {
    static const bool ready = [] {
        if (chdir(ZORVEX_BINARY_DIR) != 0) return false;
        std::string error;
        auto file = files::read_file("zorvex.exe", error);
        auto layout = file ? container::ReadLayout(*file, error) : std::nullopt;
        if (!layout) {
            std::fprintf(stderr, "show_bench: %s\n", error.c_str());
            return false;
        }
        UseContainerOffsets(int32_t(layout->text_offset), int32_t(layout->picture_offset));
        return true;
    }();
    return ready;
}

// The whole show from the wipe to the fade, with a key at frame range(0);
// range(1) set: with the trace.
void WholeShow(benchmark::State& state) {
    if (!EnterBuildFolder()) return state.SkipWithError("no zorvex.exe in the build folder");
    host::HeadlessOptions options;
    options.keys = {{uint32_t(state.range(0)), ' ', 0x39, false}};
    const bool traced = state.range(1) != 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        std::ostringstream trace, err;
        const host::HeadlessResult r = host::run_headless(options, traced ? &trace : nullptr, err);
        if (r.exit_code != 0) return state.SkipWithError("the show did not end with exit code 0");
        frames += r.frames;
        benchmark::DoNotOptimize(trace);
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(WholeShow)
    ->ArgNames({"key_frame", "trace"})
    ->ArgsProduct({{2000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The scroller alone, one character step (eight frames) per call: a key is
// waiting, so each call runs its set-up and one step and returns.
void ScrollerFrame(benchmark::State& state) {
    pc::reset();
    InitGraphics();
    InitScroller();
    SetGraphicsMode();
    SelectDrawPage(true);
    GetBlock(1, 2, 319, 28, BandBlock);
    for (int i = 0; i < PageBytes; ++i) BackPage[i] = uint8_t(i * 7);
    PutBlock(1, 160, BandBlock);
    static TextNode nodes[100];
    for (int i = 0; i < 100; ++i) nodes[i] = {uint8_t(i < 39 ? ' ' : 'A' + i % 26), i < 99 ? &nodes[i + 1] : nullptr};
    TextHead = nodes;
    InitStars(Stars, 79, 120);
    pc::key_push(' ', 0x39);
    for (auto _ : state) RunScroller();
    state.counters["ns/frame"] = benchmark::Counter(double(state.iterations()) * 8,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * 8, benchmark::Counter::kIsRate);
    pc::reset();
}
BENCHMARK(ScrollerFrame);

// One trace line of a mode-13h frame: the CRCs of the screen as seen, of
// the display bytes and of the DAC.
void TraceLine(benchmark::State& state) {
    pc::reset();
    pc::bios_set_mode(pc::kModeVga);
    uint32_t frame = 1;
    for (auto _ : state) benchmark::DoNotOptimize(host::trace_line(frame++));
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    pc::reset();
}
BENCHMARK(TraceLine);

}  // namespace

BENCHMARK_MAIN();

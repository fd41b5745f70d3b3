// The tune's rendering: our three tunes retrace by retrace on their own,
// and the whole show on the headless host with and without a tune, side by
// side.
//
//   build/bench/tune_bench
//
// Target: at least 100 times real time natively ("x_real_time", seconds of
// sound made per second).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "content/container.h"
#include "files/input.h"
#include "host/headless/headless.h"
#include "host/tune.h"
#include "intro/container.h"

namespace {

const char* const kTunes[] = {"evening-grid.mod", "star-drift.xm", "band-bounce.s3m"};

std::vector<uint8_t> tune_bytes(int index) {
    std::ifstream f(std::string(ZORVEX_SOURCE_DIR) + "/assets/tunes/" + kTunes[index], std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// One second of the tune (70 retraces) a call, the palette standing; the
// player is made anew (the module loaded and scanned) every 30 seconds.
void RenderTune(benchmark::State& state) {
    const std::vector<uint8_t> module = tune_bytes(int(state.range(0)));
    state.SetLabel(kTunes[state.range(0)]);
    const std::vector<uint8_t> dac(768, 40);
    std::string error;
    std::unique_ptr<host::TunePlayer> player;
    uint32_t frame = 0;
    uint64_t samples = 0;
    for (auto _ : state) {
        if (!player || frame >= 30 * 70) {
            player = host::TunePlayer::load(module, error);
            if (!player) return state.SkipWithError(error.c_str());
            frame = 0;
        }
        for (int i = 0; i < 70; ++i) {
            auto s = player->frame(++frame, dac.data());
            benchmark::DoNotOptimize(s.data());
            samples += s.size() / 2;
        }
    }
    state.counters["x_real_time"] = benchmark::Counter(double(samples) / host::kTuneRateHz, benchmark::Counter::kIsRate);
}
BENCHMARK(RenderTune)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

bool EnterBuildFolder() {
    static const bool ready = [] {
        if (chdir(ZORVEX_BINARY_DIR) != 0) return false;
        std::string error;
        auto file = files::read_file("zorvex.exe", error);
        auto layout = file ? container::ReadLayout(*file, error) : std::nullopt;
        if (!layout) {
            std::fprintf(stderr, "tune_bench: %s\n", error.c_str());
            return false;
        }
        UseContainerOffsets(int32_t(layout->text_offset), int32_t(layout->picture_offset));
        return true;
    }();
    return ready;
}

// The whole show with a key at frame 3000 (43 s): range(0) -1 without a
// tune, else with that tune; the audio hashed as --audio-hash does.
void WholeShow(benchmark::State& state) {
    if (!EnterBuildFolder()) return state.SkipWithError("no zorvex.exe in the build folder");
    const int which = int(state.range(0));
    state.SetLabel(which < 0 ? "no tune" : kTunes[which]);
    const std::vector<uint8_t> module = which < 0 ? std::vector<uint8_t>{} : tune_bytes(which);
    uint64_t frames = 0;
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<host::TunePlayer> player;
        if (which >= 0 && !(player = host::TunePlayer::load(module, error))) return state.SkipWithError(error.c_str());
        host::HeadlessOptions options;
        options.keys = {{3000, ' ', 0x39, false}};
        options.tune = player.get();
        std::ostringstream err;
        const host::HeadlessResult r = host::run_headless(options, nullptr, err);
        if (r.exit_code != 0) return state.SkipWithError("the show did not end with exit code 0");
        frames += r.frames;
        benchmark::DoNotOptimize(r.audio.crc);
    }
    state.counters["x_real_time"] = benchmark::Counter(double(frames) / 70.0863, benchmark::Counter::kIsRate);
}
BENCHMARK(WholeShow)->DenseRange(-1, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

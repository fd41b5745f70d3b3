// Recording the whole show to .mp4, in frames per second, and the parts of
// it: the show on the virtual clock with every frame converted but sent
// nowhere (what the recorder itself costs), and one frame's conversion.
// Run from the build folder (zorvex.exe lies there).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/record/record.h"
#include "host/record/ffmpeg.h"
#include "host/record/pipeline.h"
#include "host/run.h"
#include "host/script.h"
#include "platform/heap.h"
#include "platform/host.h"

namespace {

// The recorder's host without the encoder: snapshots into the pipeline,
// the recording's keys, frames dropped at the end.
class ConvertOnly final : public pc::Host {
public:
    ConvertOnly(host::FramePipeline& pipe, const std::vector<host::ScriptedKey>& keys) : pipe_(pipe), keys_(keys) {}
    void retrace_start(uint32_t frame) override {
        pipe_.submit_screen(frame);
        keys_.deliver(frame);
        frames_ = frame;
    }
    void wait_for_key() override { throw pc::HostStop{3}; }
    uint32_t frames() const { return frames_; }

private:
    host::FramePipeline& pipe_;
    host::KeyScript keys_;
    uint32_t frames_ = 0;
};

void WholeShowConvertedNotEncoded(benchmark::State& state) {
    const std::vector<host::ScriptedKey> keys = host::recording_keys(host::Options{});
    uint64_t frames = 0;
    for (auto _ : state) {
        host::FramePipeline pipe(host::kVideoWidth, host::kVideoHeight, int(state.range(0)),
                                 [](const uint8_t* f, size_t) {
                                     benchmark::DoNotOptimize(f);
                                     return true;
                                 });
        ConvertOnly h(pipe, keys);
        host::run_program(h, pc::kDefaultHeapBytes);
        pipe.finish();
        frames += h.frames();
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(WholeShowConvertedNotEncoded)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void OneVideoFrame(benchmark::State& state) {
    host::Snapshot s;
    s.graphics = true;
    s.width = 320;
    s.height = 200;
    s.pixels.resize(64000);
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = uint8_t(i * 7 + i / 320);
    for (int i = 0; i < 768; ++i) s.palette[i] = uint8_t(i * 5);
    std::vector<uint8_t> native, frame;
    for (auto _ : state) {
        host::video_frame(s, host::kVideoWidth, host::kVideoHeight, native, frame);
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(OneVideoFrame)->Unit(benchmark::kMillisecond);

// The real thing: zorvex.exe --record of the whole show (no key script:
// the key comes at the end of the first pass), ffmpeg included.
void WholeShowToMp4(benchmark::State& state) {
    char dir[] = "/tmp/zorvex-record-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string video = std::string(dir) + "/show.mp4";
    uint64_t frames = 0;
    for (auto _ : state) {
        host::ChildProcess p;
        host::ChildProcess::Setup setup;
        setup.pipe_input = false;
        if (p.start({"./zorvex.exe", "--record", video}, setup) != 0) {
            state.SkipWithError("cannot start ./zorvex.exe (run from the build folder)");
            break;
        }
        if (p.wait() != 0) {
            state.SkipWithError(("recording failed: " + p.error_tail(3)).c_str());
            break;
        }
        // "zorvex: recorded N frames ..."
        const std::string err = p.error_output();
        const size_t at = err.find("recorded ");
        if (at != std::string::npos) frames += std::strtoull(err.c_str() + at + 9, nullptr, 10);
    }
    ::unlink(video.c_str());
    ::rmdir(dir);
    state.counters["frames"] = double(frames) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(WholeShowToMp4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

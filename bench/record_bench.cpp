// Recording the whole show, side by side: the previous settings against
// the current ones, and the parts of the current recorder.
//
//   build/bench/record_bench
//
// WholeShow/previous plays the show here with the recorder's previous
// path, in the same pipeline with the same number of workers: rgb24 frames
// at 960 x 720 from scale_rgb, which ffmpeg converted to yuv420p itself,
// and libx264 -preset medium -crf 18 (for WebM: VP9 realtime, cpu-used 6).
// WholeShow/current is ./zorvex.exe --record as a user runs it, and
// WholeShow/small the same with --record-quality small; WholeShow/tune is
// current with a tune (--tune assets/tunes/star-drift.xm, six channels) as
// its sound, AAC or Opus beside the frames: target 6 times real time or
// more. Each reports wall
// seconds, times real time (70.04 s of video), CPU seconds of this process
// and every process it waited for (ffmpeg, zorvex.exe), and the file size.
// Target: the current MP4 at 8 times real time or more on this machine.
// The small ones (the video for chats) also report their brightness PSNR
// against the show's own frames (luma_dB over every mode 13h frame,
// worst_frame_dB the worst of them). Targets: at most 8 MB, at least 33 dB.
//
// WholeShowConvertedNotEncoded is what the recorder itself costs (every
// frame converted, sent nowhere); OneVideoFrame/previous and /current one
// frame's conversion each way.
//
// PeakMemory/mp4 and /gif: the recorder's peak virtual size (VmPeak, what
// ulimit -v limits) and peak resident size (VmHWM) over 600 frames, the
// smallest frames (4:2:0) beside the largest (BGRA); ffmpeg's own are not
// counted. Before its threads shared one heap and had small stacks the
// recorder peaked at 389 MB virtual on this 15-core machine (MP4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "content/container.h"
#include "files/input.h"
#include "host/record/ffmpeg.h"
#include "host/record/pipeline.h"
#include "host/record/record.h"
#include "host/run.h"
#include "host/scaler.h"
#include "host/script.h"
#include "intro/container.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "reference_scaler.h"

namespace {

constexpr double kShowSeconds = 4909 / 70.0863;  // the whole show without a key script
const std::string kTuneFile = std::string(ZORVEX_SOURCE_DIR) + "/assets/tunes/star-drift.xm";

// A show run here reads its picture and text from the built zorvex.exe, at
// the offsets patched into that file; the build folder is the current one.
bool ShowReady(benchmark::State& state) {
    static const std::string error = [] {
        if (::chdir(ZORVEX_BINARY_DIR) != 0) return std::string("cannot enter the build folder");
        std::string e;
        auto file = files::read_file("zorvex.exe", e);
        auto layout = file ? container::ReadLayout(*file, e) : std::nullopt;
        if (!layout) return e;
        UseContainerOffsets(int32_t(layout->text_offset), int32_t(layout->picture_offset));
        return std::string();
    }();
    if (!error.empty()) state.SkipWithError(error.c_str());
    return error.empty();
}

// The recorder's host without its checks: snapshots into the pipeline and
// the recording's keys.
class Feeder final : public pc::Host {
public:
    Feeder(host::FramePipeline& pipe, const std::vector<host::ScriptedKey>& keys) : pipe_(pipe), keys_(keys) {}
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

// The previous frames: RGB at the screen's size, scale_rgb to 960 x 720.
void previous_frame(const host::Snapshot& s, std::vector<uint8_t>& native, std::vector<uint8_t>& out) {
    reference::snapshot_rgb(s, native);
    out.resize(size_t(960) * 720 * 3);
    reference::scale_rgb(native.data(), s.width, s.height, out.data(), 960, 720);
}

// The previous ffmpeg command line.
std::vector<std::string> previous_arguments(host::VideoFormat format, const std::string& path) {
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error",
                                  "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", "960x720",
                                  "-framerate", host::kVgaFrameRate, "-i", "pipe:0",
                                  "-map", "0:v", "-an", "-sn", "-dn", "-map_metadata", "-1"};
    const std::vector<std::string> mp4 = {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt",
                                          "yuv420p", "-movflags", "+faststart", "-f", "mp4"};
    const std::vector<std::string> webm = {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline",
                                           "realtime", "-cpu-used", "6", "-row-mt", "1", "-tile-columns", "1",
                                           "-pix_fmt", "yuv420p", "-f", "webm"};
    const std::vector<std::string>& codec = format == host::VideoFormat::Webm ? webm : mp4;
    a.insert(a.end(), codec.begin(), codec.end());
    a.push_back("-y");
    a.push_back("file:" + path);
    return a;
}

double cpu_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u {};
        ::getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Plays the whole show into ffmpeg the previous way; returns the frames.
uint64_t record_previous(host::VideoFormat format, const std::string& path, std::string& error) {
    host::ChildProcess ffmpeg;
    if (ffmpeg.start(previous_arguments(format, path), {}) != 0) {
        error = "cannot start ffmpeg";
        return 0;
    }
    uint64_t frames = 0;
    {
        host::FramePipeline pipe(
            [](const host::Snapshot& s, host::FrameScratch&, std::vector<uint8_t>& out) {
                thread_local std::vector<uint8_t> native;
                previous_frame(s, native, out);
            },
            host::recorder_workers(), [&ffmpeg](const uint8_t* f, size_t n) { return ffmpeg.write_all(f, n); });
        Feeder feeder(pipe, host::recording_keys(host::Options{}));
        host::run_program(feeder, pc::kDefaultHeapBytes);
        pipe.finish();
        frames = pipe.frames_written();
    }
    ffmpeg.close_input();
    if (ffmpeg.wait() != 0) error = "ffmpeg failed: " + ffmpeg.error_tail(3);
    return frames;
}

// ./zorvex.exe --record PATH [more]; returns the frames it says it recorded.
uint64_t record_current(const std::string& path, const std::vector<std::string>& more, std::string& error) {
    host::ChildProcess p;
    host::ChildProcess::Setup setup;
    setup.pipe_input = false;
    std::vector<std::string> args = {"./zorvex.exe", "--record", path};
    args.insert(args.end(), more.begin(), more.end());
    if (p.start(args, setup) != 0) {
        error = "cannot start ./zorvex.exe (run from the build folder)";
        return 0;
    }
    if (p.wait() != 0) {
        error = "recording failed: " + p.error_tail(3);
        return 0;
    }
    // "zorvex: recorded N frames ..."
    const std::string err = p.error_output();
    const size_t at = err.find("recorded ");
    return at == std::string::npos ? 0 : std::strtoull(err.c_str() + at + 9, nullptr, 10);
}

enum Way { kPrevious, kCurrent, kSmall, kTune };

// The show played here beside a decoding of its recording: each frame's
// Y plane against the BT.709 luma (limited range) of the show's own frame,
// each pixel 3 x 3. Mode 13h's frames only: the text screen's are scaled
// smoothly, which no formula here restates.
class LumaCompare final : public pc::Host {
public:
    LumaCompare(host::ChildProcess& decoder, const std::vector<host::ScriptedKey>& keys)
        : decoder_(decoder), keys_(keys), frame_(host::frame_bytes(host::video_shape(host::VideoFormat::Mp4))) {}
    void retrace_start(uint32_t frame) override {
        host::Snapshot s;
        host::take_snapshot(frame, s);
        keys_.deliver(frame);
        if (!read_frame()) throw pc::HostStop{1};
        if (!s.graphics) return;
        reference::snapshot_rgb(s, rgb_);
        double sum = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 960; ++x) {
                const uint8_t* p = &rgb_[(size_t(y / 3) * 320 + size_t(x / 3)) * 3];
                const double want = 16 + 219.0 / 255 * (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]);
                const double d = want - frame_[size_t(y) * 960 + size_t(x)];
                sum += d * d;
            }
        const double mse = sum / (960.0 * 600.0);
        total_ += mse;
        worst_ = std::max(worst_, mse);
        ++frames_;
    }
    void wait_for_key() override { throw pc::HostStop{3}; }
    static double db(double mse) { return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse); }
    double luma_db() const { return frames_ ? db(total_ / double(frames_)) : 0; }
    double worst_db() const { return db(worst_); }

private:
    bool read_frame() {
        for (size_t got = 0; got < frame_.size();) {
            const size_t n = decoder_.read_some(frame_.data() + got, frame_.size() - got);
            if (n == 0) return false;
            got += n;
        }
        return true;
    }
    host::ChildProcess& decoder_;
    host::KeyScript keys_;
    std::vector<uint8_t> frame_, rgb_;
    double total_ = 0, worst_ = 0;
    uint64_t frames_ = 0;
};

// The luma PSNR of the whole show's recording at `path`; false when it
// could not be decoded to the end.
bool luma_psnr(const std::string& path, double& luma_db, double& worst_db) {
    host::ChildProcess decoder;
    host::ChildProcess::Setup setup;
    setup.pipe_input = false;
    setup.pipe_output = true;
    // Every frame once, as the file holds them: a WebM's millisecond
    // timestamps would otherwise have frames doubled and dropped.
    if (decoder.start({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + path, "-fps_mode", "passthrough", "-f",
                       "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"},
                      setup) != 0)
        return false;
    LumaCompare compare(decoder, host::recording_keys(host::Options{}));
    const int code = host::run_program(compare, pc::kDefaultHeapBytes);
    decoder.kill_now();
    decoder.wait();
    luma_db = compare.luma_db();
    worst_db = compare.worst_db();
    return code == 0;
}

void WholeShow(benchmark::State& state, host::VideoFormat format) {
    if (!ShowReady(state)) return;
    const Way way = Way(state.range(0));
    char dir[] = "/tmp/zorvex-record-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string video =
        std::string(dir) + (format == host::VideoFormat::Webm ? "/show.webm" : "/show.mp4");
    uint64_t frames = 0;
    double cpu = 0, bytes = 0;
    std::string error;
    for (auto _ : state) {
        const double cpu0 = cpu_seconds();
        frames = way == kPrevious ? record_previous(format, video, error)
                 : way == kCurrent ? record_current(video, {}, error)
                 : way == kTune    ? record_current(video, {"--tune", kTuneFile}, error)
                                   : record_current(video, {"--record-quality", "small"}, error);
        cpu = cpu_seconds() - cpu0;
        struct stat st {};
        bytes = ::stat(video.c_str(), &st) == 0 ? double(st.st_size) : 0;
        if (!error.empty()) break;
    }
    double luma_db = 0, worst_db = 0;
    if (error.empty() && way == kSmall && !luma_psnr(video, luma_db, worst_db))
        error = "the recording could not be decoded to its end";
    ::unlink(video.c_str());
    ::rmdir(dir);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (way == kSmall) {
        state.counters["luma_dB"] = luma_db;
        state.counters["worst_frame_dB"] = worst_db;
    }
    state.counters["frames"] = double(frames);
    state.counters["cpu_s"] = cpu;
    state.counters["file_MB"] = bytes / 1e6;
    // Times real time: the run's wall time against the 70.04 s of video.
    state.counters["x_real_time"] = benchmark::Counter(kShowSeconds, benchmark::Counter::kIsRate);
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(WholeShow, mp4, host::VideoFormat::Mp4)
    ->ArgName("previous0_current1_small2_tune3")->Arg(kPrevious)->Arg(kCurrent)->Arg(kSmall)->Arg(kTune)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(WholeShow, webm, host::VideoFormat::Webm)
    ->ArgName("previous0_current1_small2_tune3")->Arg(kPrevious)->Arg(kCurrent)->Arg(kSmall)->Arg(kTune)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void WholeShowConvertedNotEncoded(benchmark::State& state) {
    if (!ShowReady(state)) return;
    const std::vector<host::ScriptedKey> keys = host::recording_keys(host::Options{});
    uint64_t frames = 0;
    for (auto _ : state) {
        host::FramePipeline pipe(host::video_shape(host::VideoFormat::Mp4), int(state.range(0)),
                                 [](const uint8_t* f, size_t) {
                                     benchmark::DoNotOptimize(f);
                                     return true;
                                 });
        Feeder h(pipe, keys);
        host::run_program(h, pc::kDefaultHeapBytes);
        pipe.finish();
        frames += h.frames();
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(WholeShowConvertedNotEncoded)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The largest VmPeak and VmHWM (kB) seen in /proc/PID/status while it runs.
pid_t g_watched = -1;
uint64_t g_vm_peak_kb = 0, g_rss_peak_kb = 0;
bool sample_memory() {
    std::ifstream status("/proc/" + std::to_string(g_watched) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmPeak:", 0) == 0) g_vm_peak_kb = std::max<uint64_t>(g_vm_peak_kb, std::stoull(line.substr(7)));
        if (line.rfind("VmHWM:", 0) == 0) g_rss_peak_kb = std::max<uint64_t>(g_rss_peak_kb, std::stoull(line.substr(6)));
    }
    return true;
}

void PeakMemory(benchmark::State& state) {
    if (!ShowReady(state)) return;
    const bool gif = state.range(0) == 1;
    char dir[] = "/tmp/zorvex-record-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string video = std::string(dir) + (gif ? "/show.gif" : "/show.mp4");
    const std::vector<std::string> args = {"./zorvex.exe", "--max-frames", "600", "--record", video};
    int code = -1;
    for (auto _ : state) {
        host::ChildProcess p;
        host::ChildProcess::Setup setup;
        setup.pipe_input = false;
        if (p.start(args, setup) != 0) break;
        g_watched = p.pid();
        g_vm_peak_kb = g_rss_peak_kb = 0;
        sample_memory();
        code = p.wait([] { return sample_memory(); });
    }
    ::unlink(video.c_str());
    ::rmdir(dir);
    if (code != 3) {
        state.SkipWithError("the run did not stop at --max-frames");
        return;
    }
    state.counters["VmPeak_MB"] = double(g_vm_peak_kb) / 1024;
    state.counters["VmHWM_MB"] = double(g_rss_peak_kb) / 1024;
}
BENCHMARK(PeakMemory)->ArgName("mp4_0_gif1")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void OneVideoFrame(benchmark::State& state) {
    host::Snapshot s;
    s.graphics = true;
    s.width = 320;
    s.height = 200;
    s.pixels.resize(64000);
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = uint8_t(i * 7 + i / 320);
    for (int i = 0; i < 768; ++i) s.palette[i] = uint8_t(i * 5);
    const bool previous = state.range(0) == kPrevious;
    const host::VideoShape shape = host::video_shape(host::VideoFormat::Mp4);
    host::FrameScratch scratch;
    std::vector<uint8_t> native, frame;
    for (auto _ : state) {
        if (previous)
            previous_frame(s, native, frame);
        else
            host::video_frame(s, shape, scratch, frame);
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["bytes"] = double(frame.size());
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(OneVideoFrame)->ArgName("previous0_current1")->Arg(kPrevious)->Arg(kCurrent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

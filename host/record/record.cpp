// zorvex.exe --record FILE: the show on the virtual clock, every retrace one
// video frame, encoded by ffmpeg.
#include "host/record/record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "host/clock.h"
#include "host/record/ffmpeg.h"
#include "host/record/output.h"
#include "host/record/pipeline.h"
#include "host/record/progress.h"
#include "host/run.h"
#include "host/script.h"
#include "host/signal_guard.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace host {

namespace {

// A run that never meets a key that ends it would record forever; the dry
// run gives up here (about four hours of video).
constexpr uint32_t kLongestRecording = 1000000;

// Exit codes of the recorder's own failures.
constexpr int kExitUsage = 2;
constexpr int kExitRecordingFailed = 1;
constexpr int kExitInterrupted = 255;

// SIGINT, SIGTERM and SIGHUP: the first ends the recording at the next
// frame, with a playable file of the frames so far if ffmpeg finishes them
// within kWindDown of the signal (else ffmpeg is stopped and nothing is
// kept); a second abandons the recording at once.
constexpr int64_t kWindDownNs = 600'000'000;

// The show waits for a free frame slot only until a signal comes.
bool no_signal() { return signals_caught() == 0; }

// ffmpeg is waited for until a second signal, or until the wind-down after
// the first has run out.
bool ffmpeg_may_go_on() {
    if (signals_caught() == 0) return true;
    if (signals_caught() >= 2) return false;
    return monotonic_ns() - first_signal_ns() < kWindDownNs;
}

// Watches the show for the recorder: each retrace's screen goes into the
// pipeline (none in the dry run that counts the frames beforehand), the
// keys are played, and a signal, a failed encoder or the frame limit ends
// the run.
class RecorderHost final : public pc::Host {
public:
    RecorderHost(const std::vector<ScriptedKey>& keys, uint32_t max_frames, FramePipeline* pipeline,
                 Progress* progress, std::ostream& err)
        : keys_(keys), max_frames_(max_frames), pipeline_(pipeline), progress_(progress), err_(err) {}

    void retrace_start(uint32_t frame) override {
        if (signals_caught()) interrupt();
        if (pipeline_ && pipeline_->failed()) {
            encoder_failed_ = true;
            throw pc::HostStop{kExitRecordingFailed};
        }
        if (max_frames_ && frame > max_frames_) {
            stopped_ = true;
            throw pc::HostStop{3};
        }
        if (pipeline_ && !pipeline_->submit_screen(frame)) interrupt();
        frames_ = frame;
        keys_.deliver(frame);
        if (progress_ && pipeline_) progress_->update(pipeline_->frames_written());
    }

    void wait_for_key() override {
        if (progress_) progress_->clear();
        if (pipeline_) err_ << "zorvex: the program waits for a key, but no frame can bring one\n";
        throw pc::HostStop{3};
    }

    void text_line(std::string_view cp437) override {
        if (!pipeline_) return;  // the dry run is quiet
        if (progress_) progress_->clear();
        err_ << pc::cp437_to_utf8(cp437) << '\n';
    }

    uint32_t frames() const { return frames_; }
    bool interrupted() const { return interrupted_; }
    bool encoder_failed() const { return encoder_failed_; }
    bool stopped() const { return stopped_; }

private:
    [[noreturn]] void interrupt() {
        interrupted_ = true;
        throw pc::HostStop{kExitInterrupted};
    }

    KeyScript keys_;
    const uint32_t max_frames_;
    FramePipeline* pipeline_;
    Progress* progress_;
    std::ostream& err_;
    uint32_t frames_ = 0;
    bool interrupted_ = false;
    bool encoder_failed_ = false;
    bool stopped_ = false;
};

std::string ffmpeg_failure(const ChildProcess& ffmpeg, int status) {
    std::string text = "zorvex: ffmpeg failed";
    if (status > 128)
        text += " (ended by signal " + std::to_string(status - 128) + ")";
    else if (status > 0)
        text += " (exit status " + std::to_string(status) + ")";
    const std::string tail = ffmpeg.error_tail(3);
    if (!tail.empty()) {
        text += ":";
        std::istringstream lines(tail);
        for (std::string l; std::getline(lines, l);) text += "\n  ffmpeg: " + l;
    }
    return text;
}

}  // namespace

int recorder_workers() {
    const unsigned hw = std::thread::hardware_concurrency();
    return int(std::clamp(hw / 2, 1u, 4u));
}

int run_record(const Options& options) {
    std::ostream& err = std::cerr;
    const std::string& path = options.record_path;
    const std::optional<VideoFormat> format = format_for_path(path);
    if (!format) {
        err << "zorvex: --record wants a file ending in .mp4, .webm, .gif or .png (a folder of frames), not "
            << quoted(path) << "\nTry 'zorvex.exe --help'.\n";
        return kExitUsage;
    }
    if (!options.trace_path.empty() || !options.dump_dir.empty()) {
        err << "zorvex: --trace and --dump-frames go with --headless; the same --keys there play the same frames\n"
               "Try 'zorvex.exe --help'.\n";
        return kExitUsage;
    }
    const std::vector<ScriptedKey> keys = recording_keys(options);
    const uint32_t heap_bytes = options.memory_kib * 1024;

    // From here on a signal ends the recording, and the temporary goes with it.
    SignalGuard signals({SIGINT, SIGTERM, SIGHUP}, {SIGPIPE});
    std::string error;
    std::optional<OutputPlan> plan = prepare_output(path, *format, error);
    if (!plan) {
        err << "zorvex: " << error << '\n';
        return kExitRecordingFailed;
    }
    auto interrupted_early = [&] {
        discard_output(*plan);
        err << "zorvex: recording interrupted; nothing written to " << path << '\n';
        return kExitInterrupted;
    };

    // The run is deterministic: a quick pass without the encoder tells how
    // many frames the recording will have, and whether it ends at all.
    uint32_t total = 0;
    {
        const uint32_t limit = options.max_frames ? options.max_frames : kLongestRecording;
        RecorderHost dry(keys, limit, nullptr, nullptr, err);
        // The quick pass, not the recording, says what the show cannot read.
        run_program_telling(dry, heap_bytes);
        if (dry.interrupted()) return interrupted_early();
        if (dry.stopped() && !options.max_frames) {
            discard_output(*plan);
            err << "zorvex: with these keys the show does not end within " << kLongestRecording
                << " frames; give it a key that ends it (e.g. --keys " << kFirstPassEndFrame
                << ":space) or --max-frames N\n";
            return kExitUsage;
        }
        total = dry.frames();
    }
    if (signals_caught()) return interrupted_early();

    const VideoShape shape = video_shape(*format, options.look);
    ChildProcess ffmpeg;
    const int spawn_error =
        ffmpeg.start(ffmpeg_arguments(*format, shape, options.record_quality, plan->temp_path), {});
    if (spawn_error != 0) {
        discard_output(*plan);
        if (spawn_error == ENOENT)
            err << "zorvex: cannot record: ffmpeg was not found on PATH. On Debian or Ubuntu it comes in the "
                   "package 'ffmpeg' (sudo apt-get install ffmpeg).\n";
        else
            err << "zorvex: cannot start ffmpeg: " << std::strerror(spawn_error) << '\n';
        return kExitRecordingFailed;
    }

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    Progress progress(err, terminal, path, total);
    int code = 0;
    uint64_t written = 0;
    bool encoder_failed = false;
    bool interrupted = false;
    bool stopped = false;
    {
        FramePipeline pipeline(
            shape, recorder_workers(),
            [&ffmpeg](const uint8_t* frame, size_t bytes) { return ffmpeg.write_all(frame, bytes); }, no_signal);
        RecorderHost recorder(keys, options.max_frames, &pipeline, &progress, err);
        code = run_program(recorder, heap_bytes);
        // The frames taken so far still go to ffmpeg, unless a signal's
        // wind-down runs out first: then ffmpeg is stopped, which ends the
        // writes it was not reading.
        while (!pipeline.finish_for(std::chrono::milliseconds(10))) {
            if (!ffmpeg_may_go_on() && !ffmpeg.killed()) ffmpeg.kill_now();
        }
        written = pipeline.frames_written();
        encoder_failed = recorder.encoder_failed() || pipeline.failed();
        interrupted = recorder.interrupted() || signals_caught() > 0;
        stopped = recorder.stopped();
    }
    ffmpeg.close_input();
    const int status = ffmpeg.wait(ffmpeg_may_go_on);
    // Stopped by us after a signal: what it wrote is incomplete.
    const bool ffmpeg_stopped = ffmpeg.killed() && status == 128 + SIGKILL;
    progress.clear();
    if (signals_caught() >= 2) {
        discard_output(*plan);
        err << "zorvex: recording abandoned; nothing written to " << path << '\n';
        return kExitInterrupted;
    }
    if (interrupted && ffmpeg_stopped) {
        discard_output(*plan);
        err << "zorvex: interrupted, and ffmpeg had not finished the frames within " << kWindDownNs / 1'000'000
            << " ms, so it was stopped; nothing written to " << path << '\n';
        return kExitInterrupted;
    }
    if (encoder_failed || status != 0) {
        discard_output(*plan);
        err << ffmpeg_failure(ffmpeg, status) << "\nzorvex: nothing written to " << path << '\n';
        return interrupted ? kExitInterrupted : kExitRecordingFailed;
    }
    if (written == 0) {
        discard_output(*plan);
        err << "zorvex: no frame was recorded; nothing written to " << path << '\n';
        return interrupted ? kExitInterrupted : kExitRecordingFailed;
    }
    if (!commit_output(*plan, error)) {
        discard_output(*plan);
        err << "zorvex: " << error << '\n';
        return kExitRecordingFailed;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", double(written) / pc::kFrameHz);
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", progress.seconds());
    err << "zorvex: recorded " << written << " frames (" << seconds << " s at 70.0863 Hz";
    if (*format == VideoFormat::Gif) err << ", every second frame kept in the GIF";
    err << ") to " << path << " in " << took << " s, " << progress.rate(written) << " frames per second\n";
    if (interrupted) {
        err << "zorvex: interrupted after frame " << written << "; " << path << " holds the frames so far\n";
        return kExitInterrupted;
    }
    if (stopped) {
        err << "zorvex: stopped after frame " << options.max_frames << " (--max-frames)\n";
        return 3;
    }
    return code;
}

}  // namespace host

// zorvex.exe --record FILE: the show on the virtual clock, every retrace one
// video frame, encoded by ffmpeg.
#include "host/record/record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <malloc.h>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "host/clock.h"
#include "host/exit_codes.h"
#include "host/out_of_memory.h"
#include "host/scripted_run.h"
#include "host/record/check.h"
#include "host/record/ffmpeg.h"
#include "host/record/output.h"
#include "host/record/pipeline.h"
#include "host/record/progress.h"
#include "host/record/sound.h"
#include "host/run.h"
#include "host/signal_guard.h"
#include "host/tune.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace host {

namespace {

// A run that never meets a key that ends it would record forever; the dry
// run gives up here (about four hours of video).
constexpr uint32_t kLongestRecording = 1000000;

// A stop signal (SIGINT, SIGTERM, SIGHUP, ...): the first ends the recording at the next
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
// pipeline (none in the dry run that counts the frames beforehand), and a
// signal or a failed encoder ends the run.
class RecorderHost final : public ScriptedRun {
public:
    RecorderHost(const std::vector<ScriptedKey>& keys, uint32_t max_frames, FramePipeline* pipeline,
                 Progress* progress, std::ostream* err, TuneSound* tune = nullptr)
        : ScriptedRun(keys, max_frames, err), pipeline_(pipeline), progress_(progress), tune_(tune) {}

    bool interrupted() const { return interrupted_; }
    bool encoder_failed() const { return encoder_failed_; }

private:
    void check(uint32_t) override {
        if (signals_caught()) interrupt();
        if (pipeline_ && pipeline_->failed()) {
            encoder_failed_ = true;
            throw pc::HostStop{kExitFailed};
        }
    }

    void take(uint32_t frame) override {
        if (!pipeline_) return;
        if (tune_) tune_->retrace(frame, pc::dac());
        if (!pipeline_->submit_screen(frame)) interrupt();
        if (progress_) progress_->update(pipeline_->frames_written());
    }

    void say(const std::string& line) override {
        if (progress_) progress_->clear();
        ScriptedRun::say(line);
    }

    [[noreturn]] void interrupt() {
        interrupted_ = true;
        throw pc::HostStop{kExitInterrupted};
    }

    FramePipeline* pipeline_;
    Progress* progress_;
    TuneSound* tune_;
    bool interrupted_ = false;
    bool encoder_failed_ = false;
};

std::string not_enough_memory_line(const std::string& path) {
    return "zorvex: not enough memory to record; nothing written to " + path;
}

std::string ffmpeg_failure(const ChildProcess& ffmpeg, int status, const OutputPlan& plan) {
    std::string how;
    if (status > 128)
        how = "ended by signal " + std::to_string(status - 128);
    else if (status > 0)
        how = "exit status " + std::to_string(status);
    const std::string output = ffmpeg.error_output();
    const std::string reason = ffmpeg_reason(output, plan.temp_path, plan.final_path);
    // ffmpeg runs under our memory limit, and needs more than we do.
    if (says_out_of_memory(output))
        return "zorvex: not enough memory to run ffmpeg (" + how + (how.empty() || reason.empty() ? "" : ": ") +
               reason + ")";
    std::string text = "zorvex: ffmpeg failed";
    if (!how.empty()) text += " (" + how + ")";
    if (const uint64_t limit = address_space_limit())
        text += " under a memory limit of " + std::to_string(limit >> 20) + " MiB";
    if (!reason.empty()) text += ": " + reason;
    return text;
}

// The frames or folder that ffmpeg wrote hold something.
bool output_holds_something(const OutputPlan& plan) {
    struct stat st {};
    if (::stat(plan.temp_path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return st.st_size > 0;
    DIR* d = ::opendir(plan.temp_path.c_str());
    if (!d) return false;
    bool any = false;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) any = true;
    ::closedir(d);
    return any;
}

// The temporary ffmpeg was told to write is no longer there.
bool temporary_is_gone(const OutputPlan& plan) {
    struct stat st {};
    return ::lstat(plan.temp_path.c_str(), &st) != 0 && errno == ENOENT;
}

// How a recording ends: its exit code and the line that says so. A kept
// recording is committed under FILE's name and its line follows the one
// that sums it up; anything else is discarded.
struct Ending {
    int code = 0;
    std::string line;
    bool kept = false;
};

Ending discarded(int code, std::string line) { return {code, std::move(line), false}; }

// How the run through the encoder went.
struct Encoded {
    int code = 0;             // the program's, or the host's stop code
    uint64_t written = 0;     // frames ffmpeg took
    bool encoder_failed = false;
    bool out_of_memory = false;  // a frame found no memory to be made in
    bool interrupted = false;
    bool stopped = false;     // the frame limit
    std::string stopped_line;
};

// One recording into a prepared output, step by step.
class Recording {
public:
    Recording(const Options& options, const OutputPlan& plan, TunePlayer* tune, std::ostream& err)
        : options_(options), plan_(plan), err_(err), path_(options.record_path), keys_(recording_keys(options)),
          shape_(video_shape(options.record_format, options.look)) {
        if (tune && format_takes_sound(options.record_format)) tune_.emplace(*tune);
        sound_ = tune_ ? &*tune_ : nullptr;
    }

    Ending record() {
        if (std::optional<Ending> early = count_frames()) return *early;
        if (std::optional<Ending> early = start_encoder()) return *early;
        const Encoded encoded = encode();
        signals_before_wind_down_ = signals_caught();
        ffmpeg_.close_input();
        const int status = ffmpeg_.wait([&] {
            show_finishing(encoded.written);
            return ffmpeg_may_go_on();
        });
        progress_->clear();
        return judge(encoded, status);
    }

    // The one way out: the recording kept or discarded, its line said.
    int finish(const Ending& ending) {
        std::string error;
        if (ending.kept && !commit_output(plan_, error)) return finish(discarded(kExitFailed, "zorvex: " + error));
        if (!ending.kept) {
            discard_output(plan_);
            err_ << ending.line << '\n';
            return ending.code;
        }
        say_recorded();
        if (!ending.line.empty()) err_ << ending.line << '\n';
        return ending.code;
    }

private:
    // The run is deterministic: a quick pass without the encoder tells how
    // many frames the recording will have, and whether it ends at all.
    std::optional<Ending> count_frames() {
        const uint32_t limit = options_.max_frames ? options_.max_frames : kLongestRecording;
        RecorderHost dry(keys_, limit, nullptr, nullptr, nullptr);
        // The quick pass, not the recording, says what the show cannot read.
        run_program_telling(dry, heap_bytes());
        if (dry.interrupted()) return interrupted_early();
        if (dry.stopped() && !options_.max_frames)
            return discarded(kExitUsage, "zorvex: with these keys the show does not end within " +
                                             std::to_string(kLongestRecording) +
                                             " frames; give it a key that ends it (e.g. --keys " +
                                             std::to_string(kFirstPassEndFrame) + ":space) or --max-frames N");
        if (signals_caught()) return interrupted_early();
        total_ = dry.frames();
        return std::nullopt;
    }

    Ending interrupted_early() const {
        return discarded(kExitInterrupted, "zorvex: recording interrupted; nothing written to " + path_);
    }

    std::optional<Ending> start_encoder() {
        ChildProcess::Setup setup;
        setup.progress_file = true;
        setup.pipe_sound = sound_ != nullptr;
        const int spawn_error = ffmpeg_.start(ffmpeg_arguments(options_.record_format, shape_, options_.record_quality,
                                                               plan_.temp_path, sound_ != nullptr),
                                              setup);
        if (spawn_error == ENOENT)
            return discarded(kExitFailed, "zorvex: cannot record: ffmpeg was not found on PATH. On Debian or Ubuntu "
                                          "it comes in the package 'ffmpeg' (sudo apt-get install ffmpeg).");
        if (spawn_error != 0)
            return discarded(kExitFailed, std::string("zorvex: cannot start ffmpeg: ") + std::strerror(spawn_error));
        progress_.emplace(err_, ::isatty(STDERR_FILENO) == 1, path_, total_);
        return std::nullopt;
    }

    Encoded encode() {
        FrameWriter writer(ffmpeg_, sound_);
        FramePipeline pipeline(
            shape_, recorder_workers(), [&writer](const uint8_t* frame, size_t bytes) { return writer.write(frame, bytes); },
            no_signal);
        RecorderHost recorder(keys_, options_.max_frames, &pipeline, &*progress_, &err_, sound_);
        Encoded e;
        e.code = run_program(recorder, heap_bytes());
        // The frames taken so far still go to ffmpeg, unless a signal's
        // wind-down runs out first: then ffmpeg is stopped, which ends the
        // writes it was not reading.
        while (!pipeline.finish_for(std::chrono::milliseconds(10))) {
            if (!ffmpeg_may_go_on() && !ffmpeg_.killed()) ffmpeg_.kill_now();
        }
        e.written = pipeline.frames_written();
        e.encoder_failed = recorder.encoder_failed() || pipeline.failed();
        e.out_of_memory = pipeline.out_of_memory();
        e.interrupted = recorder.interrupted() || signals_caught() > 0;
        e.stopped = recorder.stopped();
        e.stopped_line = recorder.stopped_line();
        return e;
    }

    // While ffmpeg finishes the file (the encoder's look-ahead, the MP4's
    // index moved to the front), the progress line says so, with ffmpeg's
    // own count of the frames it has encoded.
    void show_finishing(uint64_t given) {
        if (signals_caught()) return;
        const auto now = Progress::Clock::now();
        if (now - last_finishing_ < std::chrono::milliseconds(100)) return;
        last_finishing_ = now;
        progress_->finishing(given, read_ffmpeg_progress(ffmpeg_.progress_output()).frames, now);
    }

    Ending judge(Encoded e, int status) {
        // Stopped by us after a signal: what it wrote is incomplete.
        const bool ffmpeg_stopped = ffmpeg_.killed() && status == 128 + SIGKILL;
        if (signals_caught() >= 2)
            return discarded(kExitInterrupted, "zorvex: recording abandoned; nothing written to " + path_);
        // A signal after every frame had gone to ffmpeg, while it finished
        // the file: ours to tell, not ffmpeg's failure.
        const bool in_wind_down = signals_before_wind_down_ == 0 && signals_caught() > 0;
        if (in_wind_down && ffmpeg_stopped)
            return discarded(kExitInterrupted, "zorvex: interrupted while ffmpeg finished the file; nothing written to " +
                                                   path_);
        if (in_wind_down) e.interrupted = true;
        if (e.interrupted && ffmpeg_stopped)
            return discarded(kExitInterrupted, "zorvex: interrupted, and ffmpeg had not finished the frames within " +
                                                   std::to_string(kWindDownNs / 1'000'000) +
                                                   " ms, so it was stopped; nothing written to " + path_);
        const int failed = e.interrupted ? kExitInterrupted : kExitFailed;
        const std::string nothing = "; nothing written to " + path_;
        if (e.out_of_memory) return discarded(kExitFailed, not_enough_memory_line(path_));
        // Someone else removed the temporary (a clean-up of the folder):
        // ffmpeg's own words would name FILE, which it never touched.
        const std::string removed = "zorvex: the recording's temporary " + plan_.temp_path +
                                    " was removed while ffmpeg wrote it" + nothing;
        if (e.encoder_failed || status != 0)
            return discarded(failed, temporary_is_gone(plan_) ? removed
                                                              : ffmpeg_failure(ffmpeg_, status, plan_) + nothing);
        if (e.written == 0) return discarded(failed, "zorvex: no frame was recorded" + nothing);
        // A recording is only as good as what ffmpeg says it made of the
        // frames: its progress must end with all of them, in a file that
        // holds something.
        const FfmpegProgress progress = read_ffmpeg_progress(ffmpeg_.progress_output());
        if (!progress.ended)
            return discarded(kExitFailed, "zorvex: ffmpeg ended (exit status 0) without saying that it had "
                                          "encoded the frames" + nothing);
        if (!frames_match(options_.record_format, e.written, progress.frames))
            return discarded(kExitFailed, "zorvex: ffmpeg encoded " + std::to_string(progress.frames) + " of the " +
                                              frames_count(e.written) + " it was given" + nothing);
        if (temporary_is_gone(plan_)) return discarded(kExitFailed, removed);
        if (!output_holds_something(plan_))
            return discarded(kExitFailed, "zorvex: ffmpeg said it encoded the frames but wrote nothing" + nothing);
        if (std::optional<Ending> wrong = read_back(e)) return *wrong;
        written_ = e.written;
        if (e.interrupted && in_wind_down)
            return {kExitInterrupted,
                    "zorvex: interrupted while ffmpeg finished the file, which it did in time; " + path_ +
                        " holds every frame",
                    true};
        if (e.interrupted)
            return {kExitInterrupted,
                    "zorvex: interrupted after frame " + std::to_string(e.written) + "; " + path_ +
                        " holds the frames so far",
                    true};
        if (e.stopped) return {kExitStopped, e.stopped_line, true};
        return {e.code, "", true};
    }

    // What ffmpeg wrote, read back: the container and its frames.
    std::optional<Ending> read_back(const Encoded& e) {
        using Outcome = RecordingCheck::Outcome;
        const RecordingCheck check =
            check_recording(options_.record_format, shape_, e.written, plan_.temp_path, plan_.final_path,
                            [] { return signals_caught() < 2; }, sound_ != nullptr);
        const std::string nothing = "; nothing written to " + path_;
        switch (check.outcome) {
        case Outcome::Fine: return std::nullopt;
        case Outcome::Stopped:
            return discarded(kExitInterrupted, "zorvex: recording abandoned; nothing written to " + path_);
        case Outcome::NoFfprobe:
            return discarded(kExitFailed, "zorvex: cannot check the recording: ffprobe was not found on PATH (it "
                                          "comes with ffmpeg, in the package 'ffmpeg')" + nothing);
        case Outcome::OutOfMemory:
            return discarded(kExitFailed, "zorvex: not enough memory to check the recording with ffprobe" + nothing);
        case Outcome::Wrong: break;
        }
        return discarded(kExitFailed, "zorvex: ffmpeg said it encoded the frames, but what it wrote is no "
                                      "recording of them: " + check.problem + nothing);
    }

    void say_recorded() {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", double(written_) / pc::kFrameHz);
        char took[32];
        std::snprintf(took, sizeof took, "%.1f", progress_->seconds());
        err_ << "zorvex: recorded " << frames_count(written_) << " (" << seconds << " s at 70.0863 Hz";
        if (sound_) err_ << ", with the tune";
        if (options_.record_format == VideoFormat::Gif) err_ << ", every second frame kept in the GIF";
        err_ << ") to " << path_ << " in " << took << " s, " << progress_->rate(written_) << " frames per second\n";
    }

    uint32_t heap_bytes() const { return options_.memory_kib * 1024; }

    const Options& options_;
    const OutputPlan& plan_;
    std::ostream& err_;
    const std::string& path_;
    const std::vector<ScriptedKey> keys_;
    const VideoShape shape_;
    std::optional<TuneSound> tune_;
    TuneSound* sound_ = nullptr;  // the sound beside the frames; none in a GIF or PNG frames
    uint32_t total_ = 0;
    ChildProcess ffmpeg_;
    std::optional<Progress> progress_;
    uint64_t written_ = 0;
    int signals_before_wind_down_ = 0;
    Progress::Clock::time_point last_finishing_{};
};

}  // namespace

int recorder_workers() {
    const unsigned hw = std::thread::hardware_concurrency();
    return int(std::clamp(hw / 2, 1u, 4u));
}

int run_record(const Options& options) {
    // The tune as the window plays it, unless muted: a file given that
    // cannot be played ends the run before anything is written.
    TuneChoice tune;
    if (!take_run_tune(options.tune_path, options.mute, tune)) return kExitFailed;
    // The recorder's threads take their memory from one heap: a heap of its
    // own for each (glibc's arenas) would reserve 64 MiB of address space
    // apiece, most of the recorder's size, for the few buffers each makes
    // once.
    ::mallopt(M_ARENA_MAX, 1);
    // From here on a signal ends the recording, and the temporary goes with it.
    SignalGuard signals = SignalGuard::stopping_run();
    std::optional<OutputPlan> plan;
    try {
        std::string error;
        plan = prepare_output(options.record_path, options.record_format, error);
        if (!plan) {
            std::cerr << "zorvex: " << error << '\n';
            return kExitFailed;
        }
        // ffmpeg is stopped and the recording's threads are gone before a
        // failure is told.
        Recording recording(options, *plan, tune.player.get(), std::cerr);
        return recording.finish(recording.record());
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error& e) {
        // A thread that could not start: no room for its stack.
        if (e.code() != std::errc::resource_unavailable_try_again && e.code() != std::errc::not_enough_memory)
            throw;
    }
    if (plan) discard_output(*plan);
    std::cerr << not_enough_memory_line(options.record_path) << '\n';
    return kExitFailed;
}

}  // namespace host

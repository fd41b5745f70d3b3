#include "host/headless/headless.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sys/stat.h>

#include "files/output.h"

#include "host/exit_codes.h"
#include "host/scripted_run.h"
#include "host/png.h"
#include "host/run.h"
#include "host/screen.h"
#include "host/trace.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace host {
namespace {

class HeadlessHost final : public ScriptedRun {
public:
    HeadlessHost(const HeadlessOptions& options, std::ostream* trace, std::ostream& err)
        : ScriptedRun(options.keys, options.max_frames, &err), options_(options), trace_(trace), err_(err) {}

    void flush() {
        if (trace_) *trace_ << buffer_;
        buffer_.clear();
    }

    int dump_failures() const { return dump_failures_; }
    const AudioHash& audio() const { return audio_; }

private:
    void take(uint32_t frame) override {
        if (options_.tune) audio_.add(options_.tune->frame(frame, pc::dac()));
        if (trace_) {
            buffer_ += trace_line(frame);
            buffer_ += '\n';
            if (buffer_.size() > 1 << 16) flush();
        }
        if (!options_.dump_dir.empty() && options_.dump_frames.contains(frame)) dump(frame);
    }

    void dump(uint32_t frame) {
        if (!dump_dir_made_) {
            std::string reason;
            if (!make_dump_folder(options_.dump_dir, reason)) {
                err_ << "zorvex: cannot write frame dumps to " << options_.dump_dir << ": " << reason << '\n';
                dump_failures_++;
            }
            dump_dir_made_ = true;
        }
        take_snapshot(frame, snapshot_);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06u.png", frame);
        std::string error;
        if (!files::write_file(options_.dump_dir + name, snapshot_png(snapshot_), error)) {
            if (dump_failures_++ == 0) err_ << "zorvex: " << error << '\n';
        }
    }

    const HeadlessOptions& options_;
    std::ostream* trace_;
    std::ostream& err_;
    std::string buffer_;
    Snapshot snapshot_;
    int dump_failures_ = 0;
    bool dump_dir_made_ = false;
    AudioHash audio_;
};

}  // namespace

bool make_dump_folder(const std::string& dir, std::string& reason) {
    if (dir.empty()) {
        reason = "no folder name given";
        return false;
    }
    if (::mkdir(dir.c_str(), 0777) == 0) return true;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        reason = "it is not a folder";
        return false;
    }
    reason = std::strerror(err);
    return false;
}

HeadlessResult run_headless(const HeadlessOptions& options, std::ostream* trace, std::ostream& err) {
    HeadlessHost watcher(options, trace, err);
    HeadlessResult result;
    result.exit_code = run_program_telling(
        watcher, options.heap_bytes,
        [](void* stream, const std::string& line) { *static_cast<std::ostream*>(stream) << line << std::endl; }, &err);
    result.stopped = watcher.stopped();
    result.frames = watcher.frames();
    result.keys_waiting = pc::keys_waiting();
    result.dump_failures = watcher.dump_failures();
    result.audio = watcher.audio();
    watcher.flush();
    if (trace) {
        if (result.stopped)
            *trace << "stopped max-frames keys-waiting " << result.keys_waiting << '\n';
        else
            *trace << "exit " << result.exit_code << " keys-waiting " << result.keys_waiting << '\n';
        trace->flush();
    }
    if (result.stopped) result.stopped_line = watcher.stopped_line();
    return result;
}

int run_headless_mode(const Options& o) {
    if (!o.keys_given && !o.max_frames)
        std::cerr << "zorvex: no --keys: the show runs until a key is pressed, so this run will not end\n"
                     "        by itself (give --keys FRAME:KEY or --max-frames N)\n";
    HeadlessOptions h;
    h.keys = o.keys;
    h.dump_dir = o.dump_dir;
    h.dump_frames = o.dump_frames;
    h.heap_bytes = o.memory_kib * 1024;
    h.max_frames = o.max_frames;
    TuneChoice tune = choose_tune(o.tune_path, show_program_path());
    if (!tune.error.empty()) {
        std::cerr << "zorvex: " << tune.error << '\n';
        return kExitFailed;
    }
    if (!tune.note.empty()) std::cerr << "zorvex: " << tune.note << '\n';
    h.tune = tune.player.get();
    // Outputs that cannot be written at all are refused before the run.
    std::string reason;
    files::OutputFile trace;
    if (!o.trace_path.empty() && !trace.open(o.trace_path, reason)) {
        std::cerr << "zorvex: cannot write the trace to " << o.trace_path << ": " << reason << '\n';
        return kExitFailed;
    }
    if (!o.dump_dir.empty() && !make_dump_folder(o.dump_dir, reason)) {
        std::cerr << "zorvex: cannot write frame dumps to " << o.dump_dir << ": " << reason << '\n';
        return kExitFailed;
    }
    HeadlessResult r = run_headless(h, trace.is_open() ? &trace.stream() : nullptr, std::cerr);
    bool failed = r.dump_failures > 0;
    if (trace.is_open() && !trace.commit(reason)) {
        std::cerr << "zorvex: writing the trace to " << o.trace_path << " failed: " << reason << '\n';
        failed = true;
    }
    if (o.audio_hash) std::cout << r.audio.line() << std::endl;
    if (r.stopped) std::cerr << r.stopped_line << '\n';
    return failed ? kExitFailed : r.exit_code;
}

}  // namespace host

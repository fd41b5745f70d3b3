/*
 * Runs the program with scripted keys and, for each frame handed to take, hashes the tune's
 * samples, adds a trace line and writes a PNG if the frame is on the dump list. run_headless_mode
 * turns the options into a run: it loads the tune, opens the trace, rules out a name clash and
 * makes the dump folder before run_headless starts. Afterwards it commits the trace and settles
 * the exit code. Trace lines gather in a buffer that must be flushed before the closing line is
 * written.
 */
#include "host/headless/headless.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "files/output.h"
#include "files/quoted.h"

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

// Holds references to the options and the error stream, and a bare pointer to the trace, so all
// three must outlive it. A null trace turns tracing off.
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
            // The shift binds tighter than the comparison, so the buffer is written out once it
            // passes 65536 bytes. What is left at the end needs the flush in run_headless.
            if (buffer_.size() > 1 << 16) flush();
        }
        if (!options_.dump_dir.empty() && options_.dump_frames.contains(frame)) dump(frame);
    }

    void dump(uint32_t frame) {
        // The folder is tried once, at the first dumped frame. The flag is set on failure too, so
        // later frames go straight to writing their files.
        if (!dump_dir_made_) {
            std::string reason;
            if (!make_dump_folder(options_.dump_dir, reason)) {
                err_ << files::message_line("zorvex: cannot write frame dumps to " + options_.dump_dir + ": " + reason) << '\n';
                dump_failures_++;
            }
            dump_dir_made_ = true;
        }
        take_snapshot(frame, snapshot_);
        char name[32];
        // Frame 12 gives /frame-000012.png; a 32-bit number has at most ten digits, so the name
        // fits. trace_is_a_dump recognises this same pattern, so the two must change together.
        std::snprintf(name, sizeof name, "/frame-%06u.png", frame);
        std::string error;
        if (!files::write_file(options_.dump_dir + name, snapshot_png(snapshot_), error)) {
            // Only the first failure prints a line, but every one is counted. A folder that could
            // not be made has already raised the count, which keeps this message quiet.
            if (dump_failures_++ == 0) err_ << files::message_line("zorvex: " + error) << '\n';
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

// Whether the trace's file is one of the frame dumps the run writes: two
// outputs of one run under one name would leave one of them silently lost.
bool trace_is_a_dump(const files::Target& trace, const Options& o) {
    if (o.dump_dir.empty()) return false;
    char folder[PATH_MAX];
    // A dump folder that is not there yet holds no trace: the trace's own
    // folder exists, as its temporary does.
    if (!::realpath(o.dump_dir.c_str(), folder) || trace.folder != folder) return false;
    const std::string& name = trace.name;
    constexpr std::string_view kStart = "frame-", kEnd = ".png";
    // The shortest dump name has 16 characters: 6 of prefix, 6 digits and 4 of suffix.
    if (name.size() < kStart.size() + 6 + kEnd.size() || name.rfind(kStart, 0) != 0 ||
        name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
        return false;
    const std::string digits = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
    // Ten digits hold any 32-bit frame number and keep stoull from overflowing.
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long frame = std::stoull(digits);
    char written[32];
    // Printing the number back accepts only the spelling dump would use: 000012 matches, while
    // 0000012 comes back as 000012 and is no clash.
    std::snprintf(written, sizeof written, "%06llu", frame);
    return digits == written && frame <= kLastFrame && o.dump_frames.contains(uint32_t(frame));
}

}  // namespace

bool make_dump_folder(const std::string& dir, std::string& reason) {
    if (dir.empty()) {
        reason = "no folder name given";
        return false;
    }
    if (::mkdir(dir.c_str(), 0777) == 0) return true;
    // Saved at once, because the stat call below may overwrite errno.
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
    // The buffered lines must go out before the closing line, or the trace would end out of order.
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
    TuneChoice tune;
    if (!take_run_tune(o.tune_path, false, tune)) return kExitFailed;
    // Borrowed pointer: tune keeps ownership and lives until this function returns, past the end
    // of the run.
    h.tune = tune.player.get();
    // Outputs that cannot be written at all are refused before the run.
    std::string reason;
    files::OutputFile trace;
    if (!o.trace_path.empty() && !trace.open(o.trace_path, reason)) {
        std::cerr << files::message_line("zorvex: cannot write the trace to " + o.trace_path + ": " + reason) << '\n';
        return kExitFailed;
    }
    if (trace.is_open() && trace_is_a_dump(trace.target(), o)) {
        std::cerr << files::message_line("zorvex: --trace " + o.trace_path +
                                         " names a frame that --dump-frames writes too; give them two names")
                  << '\n';
        return kExitUsage;
    }
    if (!o.dump_dir.empty() && !make_dump_folder(o.dump_dir, reason)) {
        std::cerr << files::message_line("zorvex: cannot write frame dumps to " + o.dump_dir + ": " + reason) << '\n';
        return kExitFailed;
    }
    HeadlessResult r = run_headless(h, trace.is_open() ? &trace.stream() : nullptr, std::cerr);
    bool failed = r.dump_failures > 0;
    if (trace.is_open() && !trace.commit(reason)) {
        std::cerr << files::message_line("zorvex: writing the trace to " + o.trace_path + " failed: " + reason) << '\n';
        failed = true;
    }
    if (o.audio_hash) std::cout << r.audio.line() << std::endl;
    if (r.stopped) std::cerr << r.stopped_line << '\n';
    // A failed dump or trace overrides the program's own exit code, even when the run itself ended
    // normally.
    return failed ? kExitFailed : r.exit_code;
}

}  // namespace host

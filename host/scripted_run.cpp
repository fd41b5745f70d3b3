/*
 * Drives a run by frame number: each retrace passes the check hook, then the limit, then the
 * screen is taken, and only then do the script's keys arrive. A run that cannot go on is ended by
 * throwing pc::HostStop.
 */
#include "host/scripted_run.h"

#include <ostream>

#include "host/exit_codes.h"
#include "platform/cp437.h"

namespace host {

namespace {

void write_line(std::ostream& to, const std::string& line) { to << line << '\n'; }

}  // namespace

ScriptedRun::ScriptedRun(const std::vector<ScriptedKey>& keys, uint32_t max_frames, std::ostream* err)
    : keys_(keys), max_frames_(max_frames), err_(err), write_(err ? write_line : nullptr) {}

ScriptedRun::ScriptedRun(const std::vector<ScriptedKey>& keys, uint32_t max_frames)
    : keys_(keys), max_frames_(max_frames) {}

void ScriptedRun::retrace_start(uint32_t frame) {
    check(frame);
    if (max_frames_ && frame > max_frames_) {
        // Set before the throw, since wait_for_key ends with the same exit code but leaves this
        // false. With a limit of 100, frame 101 stops here and frames() still says 100.
        stopped_ = true;
        throw pc::HostStop{kExitStopped};
    }
    frames_ = frame;
    take(frame);
    keys_.deliver(frame);
}

void ScriptedRun::wait_for_key() {
    say("zorvex: the program waits for a key, but no frame can bring one");
    throw pc::HostStop{kExitStopped};
}

void ScriptedRun::text_line(std::string_view cp437) { say(pc::cp437_to_utf8(cp437)); }

std::string ScriptedRun::stopped_line() const {
    return "zorvex: stopped after frame " + std::to_string(max_frames_) + " (--max-frames)";
}

void ScriptedRun::say(const std::string& line) {
    if (write_) write_(*err_, line);
}

}  // namespace host

// A run on the virtual clock: the keys of a script played at their frames,
// an optional frame limit, and no key but the script's. The headless host
// and the recorder are both one.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/script.h"
#include "host/script_text.h"
#include "platform/host.h"

namespace host {

class ScriptedRun : public pc::Host {
public:
    // `max_frames` 0: no limit. Lines go to `err`; none when it is null.
    ScriptedRun(const std::vector<ScriptedKey>& keys, uint32_t max_frames, std::ostream* err);
    // No lines anywhere: a run that links no stream library (the web page's).
    ScriptedRun(const std::vector<ScriptedKey>& keys, uint32_t max_frames);

    // Past the frame limit the run stops (kExitStopped); else the frame is
    // taken, then the frame's keys arrive.
    void retrace_start(uint32_t frame) final;
    // Only the script brings keys, and its frames are behind us.
    void wait_for_key() override;
    void text_line(std::string_view cp437) override;

    uint32_t frames() const { return frames_; }  // the last retrace begun
    bool stopped() const { return stopped_; }     // the frame limit ended the run
    // The line that says the frame limit ended the run.
    std::string stopped_line() const;

protected:
    // Before the frame limit is looked at: may end the run (a signal).
    virtual void check(uint32_t) {}
    // The retrace's screen, as the program left it.
    virtual void take(uint32_t frame) = 0;
    // One line of the program's text or of the host's own notes.
    virtual void say(const std::string& line);

private:
    KeyScript keys_;
    const uint32_t max_frames_;
    std::ostream* err_ = nullptr;
    // Writes a line to err_: set only by the constructor that takes a
    // stream, so that a run without one carries no stream code.
    void (*write_)(std::ostream&, const std::string&) = nullptr;
    uint32_t frames_ = 0;
    bool stopped_ = false;
};

}  // namespace host

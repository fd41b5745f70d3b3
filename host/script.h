// A key script at work: the scripted keys of each frame go into the keyboard
// buffer at the start of that frame's retrace, in list order. Shared by the
// headless host and the recorder so that both play the same run.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "host/script_text.h"

namespace host {

class KeyScript {
public:
    explicit KeyScript(const std::vector<ScriptedKey>& keys);
    // Delivers the keys scripted for `frame`: a Ctrl-Break sets the break
    // flag (and stores its key of code 0); a key that finds the buffer full
    // is dropped, as the BIOS drops it.
    void deliver(uint32_t frame) const;

private:
    std::map<uint32_t, std::vector<ScriptedKey>> by_frame_;
};

}  // namespace host

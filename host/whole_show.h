// The whole show as a recording plays it: without a key script of its own a
// key is pressed when the first pass of the text has left the screen.
#pragma once
#include <cstdint>
#include <vector>

#include "host/script_text.h"
#include "intro/container_format.h"
#include "intro/intro.h"
#include "intro/scroller.h"
#include "intro/scrolltext.h"

namespace host {

// A key that arrives in the pass's last frame is found at the end of that
// step, so the fade follows the pass directly.
constexpr uint32_t kFirstPassEndFrame =
    kScrollerFirstFrame + kFramesPerStep * StepsPerPass(ScrollTextNodes(TextLength, TextLead)) - 1;

// The given script when there is one, else a space at the end of the first
// pass.
inline std::vector<ScriptedKey> whole_show_keys(const std::vector<ScriptedKey>& given, bool script_given) {
    if (script_given) return given;
    ScriptedKey space = *key_by_name("space");
    space.frame = kFirstPassEndFrame;
    return {space};
}

}  // namespace host

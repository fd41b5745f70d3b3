// The recorder: plays the show on the virtual clock and has ffmpeg write what
// the screen showed, one video frame per retrace (video frame n - 1 is
// trace frame n).
#pragma once
#include <cstdint>
#include <vector>

#include "host/options.h"
#include "host/script_text.h"
#include "intro/container_format.h"
#include "intro/intro.h"
#include "intro/scroller.h"
#include "intro/scrolltext.h"

namespace host {

// Without a key script the recording presses a key when the first pass of
// the text has left the screen: a key that arrives in the pass's last frame
// is found at the end of that step, so the fade follows the pass directly.
constexpr uint32_t kFirstPassEndFrame =
    kScrollerFirstFrame + kFramesPerStep * StepsPerPass(ScrollTextNodes(TextLength, TextLead)) - 1;

// The keys a recording plays: the given script, or a space at the end of
// the first pass.
std::vector<ScriptedKey> recording_keys(const Options& options);

// The threads that turn snapshots into video frames: half the cores, at
// most four (the encoder needs the rest).
int recorder_workers();

// Records the show to options.record_path; returns the program's exit code,
// or the recorder's own when the recording failed.
int run_record(const Options& options);

}  // namespace host

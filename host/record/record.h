// The recorder: plays the show on the virtual clock and has ffmpeg write what
// the screen showed, one video frame per retrace (video frame n - 1 is
// trace frame n).
#pragma once
#include <cstdint>
#include <vector>

#include "host/options.h"
#include "host/script_text.h"
#include "host/whole_show.h"

namespace host {

// The keys a recording plays: the given script, or a space at the end of
// the first pass.
inline std::vector<ScriptedKey> recording_keys(const Options& options) {
    return whole_show_keys(options.keys, options.keys_given);
}

// The threads that turn snapshots into video frames: half the cores, at
// most four (the encoder needs the rest).
int recorder_workers();

// Records the show to options.record_path; returns the program's exit code,
// or the recorder's own when the recording failed. An MP4 or WebM carries
// the tune the window would play (--tune, else the intro's own; none with
// --mute) beside the frames, sample for sample (host/record/sound.h).
int run_record(const Options& options);

}  // namespace host

// What ffmpeg wrote, read back before a recording is called made: its
// container, its video stream and the number of frames in it, as ffprobe
// finds them (a folder of PNG frames by each file's own header). ffmpeg's
// word that it encoded every frame is not enough: a file no player opens, or
// one that holds fewer frames, is never kept. ffprobe comes with ffmpeg, so
// the recorder needs nothing it did not need before.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/record/ffmpeg.h"

namespace host {

// ffprobe's command line for a recording at `path` (absolute): the
// container's name and each stream's kind, codec, size and frames, one line
// each. An MP4 names its frames in its index, so only that is read; the
// other containers have their packets counted (demuxed, not decoded), a
// few milliseconds for the whole show.
std::vector<std::string> ffprobe_arguments(VideoFormat format, const std::string& path);

// What ffprobe said of a file.
struct ProbedFile {
    std::string format_name;  // "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "gif"
    int video_streams = 0;
    int audio_streams = 0;
    // Of the first video stream:
    std::string codec;
    int width = 0;
    int height = 0;
    uint64_t frames = 0;
    bool frames_known = false;
};
// Reads ffprobe's compact output ("format|format_name=..." and
// "stream|codec_name=...|codec_type=video|..." lines).
ProbedFile read_ffprobe_output(const std::string& text);

// "" when `file` is a recording of `given` frames in `format` at `shape`'s
// size, else what is wrong with it, in a few words.
// With `sound`, it holds one sound stream too.
std::string probed_problem(VideoFormat format, const VideoShape& shape, uint64_t given, const ProbedFile& file,
                           bool sound = false);

// The same for a folder of PNG frames: frame-000001.png to the last, one
// for each frame given, each a PNG of the shape's size by its header.
std::string png_folder_problem(const std::string& folder, const VideoShape& shape, uint64_t given);

// How reading a recording back went.
struct RecordingCheck {
    enum class Outcome { Fine, Wrong, NoFfprobe, OutOfMemory, Stopped };
    Outcome outcome = Outcome::Fine;
    std::string problem;  // for Wrong: what is wrong; else ffprobe's reason, if any
};

// Reads back the recording at `temp_path` (ffprobe's words name it as
// `final_path`). ffprobe is waited for while `keep_waiting` says so (as
// ChildProcess::wait), else stopped.
RecordingCheck check_recording(VideoFormat format, const VideoShape& shape, uint64_t given,
                               const std::string& temp_path, const std::string& final_path,
                               const std::function<bool()>& keep_waiting = nullptr, bool sound = false);

}  // namespace host

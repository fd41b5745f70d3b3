// Where a recording goes: a temporary file (or folder, for PNG frames)
// beside FILE, renamed to FILE only when the recording is complete, so
// FILE's name never holds a half-written recording.
#pragma once
#include <optional>
#include <string>

#include "host/record/ffmpeg.h"

namespace host {

struct OutputPlan {
    VideoFormat format = VideoFormat::Mp4;
    std::string final_path;   // absolute
    std::string temp_path;    // absolute, already created (empty file or folder)
    bool replaces_folder = false;  // FILE is the frame folder of an earlier recording
};

// Checks that FILE can be written and creates the temporary beside it.
// FILE may exist: a file is replaced by a video, a folder holding nothing but
// frame-NNNNNN.png files by a PNG recording; anything else is refused.
// On failure returns nullopt with a one-line reason in `error`.
std::optional<OutputPlan> prepare_output(const std::string& path, VideoFormat format, std::string& error);

// Moves the finished recording to FILE. On failure the temporary is kept
// for discard_output and `error` says why.
bool commit_output(const OutputPlan& plan, std::string& error);

// Removes the temporary and whatever was written into it.
void discard_output(const OutputPlan& plan);

// True for "frame-" six digits ".png", the names frame dumps and PNG
// recordings use.
bool is_frame_file_name(const std::string& name);

}  // namespace host

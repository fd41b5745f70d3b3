// Where a recording goes: a temporary file (or folder, for PNG frames)
// beside FILE, renamed to FILE only when the recording is complete, so
// FILE's name never holds a half-written recording. FILE follows the rules
// of every output (files/output.h): no devices, FIFOs or sockets, a
// symbolic link is written through, an existing file keeps its mode.
#pragma once
#include <optional>
#include <string>

#include "files/output.h"
#include "host/record/ffmpeg.h"

namespace host {

struct OutputPlan {
    VideoFormat format = VideoFormat::Mp4;
    files::Target target;
    std::string final_path;   // absolute, symbolic links followed
    std::string temp_path;    // absolute, already created (empty file or folder)
    files::Temporary held;    // the lock on temp_path, for as long as the plan lives
    bool replaces_folder = false;  // FILE is the frame folder of an earlier recording
};

// Checks that FILE can be written, removes temporaries of earlier runs that
// are no longer running and creates the temporary beside FILE. FILE may
// exist: a file is replaced by a video, a folder holding nothing but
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

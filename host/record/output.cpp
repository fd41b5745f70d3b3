/*
 * Plans, commits and discards the place a recording is written to. prepare_output refuses
 * unsuitable targets before it creates a temporary, and the OutputPlan it returns carries the
 * paths, format and folder flag that the later calls rely on. The recording goes to temp_path,
 * then either commit_output moves it into place or discard_output removes it. Errors come back as
 * one text naming the path and the cause.
 */
#include "host/record/output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

std::string reason(int err) { return std::strerror(err); }

// The names in a folder, without "." and "..". False when it can't be read.
bool list_folder(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return true;
}

// mkdtemp writes the chosen name into its argument, so it needs a writable, terminated copy.
std::vector<char> c_string(const std::string& s) {
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back('\0');
    return buf;
}

}  // namespace

bool is_frame_file_name(const std::string& name) {
    // The length test comes first so that the fixed offsets are in range: 6 + 6 digits + 4 = 16.
    // frame-000123.png passes, frame-123.png (13) does not.
    if (name.size() != 16 || name.compare(0, 6, "frame-") != 0 || name.compare(12, 4, ".png") != 0) return false;
    for (size_t i = 6; i < 12; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

std::optional<OutputPlan> prepare_output(const std::string& path, VideoFormat format, std::string& error) {
    const bool frames = format == VideoFormat::PngFolder;
    std::string why;
    std::optional<files::Target> target =
        files::check_target(path, frames ? files::TargetKind::Folder : files::TargetKind::File, why);
    if (!target) {
        // Matches check_target's wording exactly; if that text changes, the PNG variant of the
        // message is lost.
        error = (frames && why == "it exists and is not a folder" ? "cannot record PNG frames to "
                                                                   : "cannot record to ") +
                path + ": " + why;
        return std::nullopt;
    }
    OutputPlan plan;
    plan.format = format;
    plan.target = *target;
    plan.final_path = target->path;

    if (frames && target->exists) {
        std::vector<std::string> names;
        if (!list_folder(plan.final_path, names)) {
            error = "cannot record to " + path + ": " + reason(errno);
            return std::nullopt;
        }
        // One foreign name refuses the whole folder; an empty folder passes and is replaced.
        for (const std::string& n : names) {
            if (!is_frame_file_name(n)) {
                error = "cannot record to " + path + ": the folder holds other files than frames (" + n +
                        "); not replacing it";
                return std::nullopt;
            }
        }
        plan.replaces_folder = true;
    }

    files::remove_stale_temporaries(target->folder);
    if (!plan.held.create(*target, frames, why)) {
        error = "cannot record to " + path + ": " + why;
        return std::nullopt;
    }
    if (frames) ::chmod(plan.held.path().c_str(), files::new_file_mode(true));
    plan.temp_path = plan.held.path();
    return plan;
}

bool commit_output(const OutputPlan& plan, std::string& error) {
    if (plan.format != VideoFormat::PngFolder) {
        std::string why;
        if (files::install(plan.target, plan.temp_path, false, why)) return true;
        error = "cannot move the recording to " + plan.final_path + ": " + why;
        return false;
    }
    if (!plan.replaces_folder) {
        // rename fails on a folder that isn't empty, so one filled since prepare_output is not
        // overwritten.
        if (::rename(plan.temp_path.c_str(), plan.final_path.c_str()) == 0) return true;
        error = "cannot move the recording to " + plan.final_path + ": " + reason(errno);
        return false;
    }
    // An earlier folder of frames: move it aside, put the new one in its
    // place, then remove the old one.
    std::vector<char> buf = c_string(files::temp_template(plan.target, "old"));
    // mkdtemp reserves an unused name by creating an empty folder, which the rename below can
    // replace with the old recording.
    if (!::mkdtemp(buf.data())) {
        error = "cannot replace " + plan.final_path + ": " + reason(errno);
        return false;
    }
    const std::string aside = buf.data();
    if (::rename(plan.final_path.c_str(), aside.c_str()) != 0) {
        error = "cannot replace " + plan.final_path + ": " + reason(errno);
        ::rmdir(aside.c_str());
        return false;
    }
    if (::rename(plan.temp_path.c_str(), plan.final_path.c_str()) != 0) {
        // Take errno before the rename that puts the old folder back, which may change it.
        error = "cannot move the recording to " + plan.final_path + ": " + reason(errno);
        ::rename(aside.c_str(), plan.final_path.c_str());
        return false;
    }
    // Removed only once the new folder is in place, since until then it is the copy to restore.
    files::remove_entry(aside);
    return true;
}

void discard_output(const OutputPlan& plan) {
    if (!plan.temp_path.empty()) files::remove_entry(plan.temp_path);
}

}  // namespace host

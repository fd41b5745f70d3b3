#include "host/record/output.h"

#include <cerrno>
#include <climits>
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

// Removes a folder of frames (files only, no subfolders), or a file.
void remove_path(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        list_folder(path, names);
        for (const std::string& n : names) ::unlink((path + "/" + n).c_str());
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

mode_t current_umask() {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

// "<dir>/.<name>.zorvex-XXXXXX": hidden, beside FILE, the name cut short
// enough to leave room for the suffix.
std::string temp_template(const std::string& dir, const std::string& name, const char* kind) {
    std::string stem = name.substr(0, 120);
    return (dir == "/" ? "" : dir) + "/." + stem + kind + "XXXXXX";
}

}  // namespace

bool is_frame_file_name(const std::string& name) {
    if (name.size() != 16 || name.compare(0, 6, "frame-") != 0 || name.compare(12, 4, ".png") != 0) return false;
    for (size_t i = 6; i < 12; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

std::optional<OutputPlan> prepare_output(const std::string& path, VideoFormat format, std::string& error) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") {
        error = "cannot record to " + path + ": it names no file";
        return std::nullopt;
    }
    char resolved[PATH_MAX];
    if (!::realpath(dir.c_str(), resolved)) {
        error = "cannot record to " + path + ": " + reason(errno) + " (" + dir + ")";
        return std::nullopt;
    }
    OutputPlan plan;
    plan.format = format;
    const std::string abs_dir = resolved;
    plan.final_path = (abs_dir == "/" ? "" : abs_dir) + "/" + name;

    struct stat st {};
    if (::stat(plan.final_path.c_str(), &st) == 0) {
        if (format != VideoFormat::PngFolder && S_ISDIR(st.st_mode)) {
            error = "cannot record to " + path + ": it is a folder";
            return std::nullopt;
        }
        if (format == VideoFormat::PngFolder) {
            if (!S_ISDIR(st.st_mode)) {
                error = "cannot record PNG frames to " + path + ": it exists and is not a folder";
                return std::nullopt;
            }
            std::vector<std::string> names;
            if (!list_folder(plan.final_path, names)) {
                error = "cannot record to " + path + ": " + reason(errno);
                return std::nullopt;
            }
            for (const std::string& n : names) {
                if (!is_frame_file_name(n)) {
                    error = "cannot record to " + path + ": the folder holds other files than frames (" + n +
                            "); not replacing it";
                    return std::nullopt;
                }
            }
            plan.replaces_folder = true;
        }
    }

    const mode_t mask = current_umask();
    std::string temp = temp_template(abs_dir, name, ".zorvex-");
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back('\0');
    if (format == VideoFormat::PngFolder) {
        if (!::mkdtemp(buf.data())) {
            error = "cannot record to " + path + ": " + reason(errno);
            return std::nullopt;
        }
        ::chmod(buf.data(), 0777 & ~mask);
    } else {
        const int fd = ::mkstemp(buf.data());
        if (fd < 0) {
            error = "cannot record to " + path + ": " + reason(errno);
            return std::nullopt;
        }
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
    }
    plan.temp_path = buf.data();
    return plan;
}

bool commit_output(const OutputPlan& plan, std::string& error) {
    if (!plan.replaces_folder) {
        if (::rename(plan.temp_path.c_str(), plan.final_path.c_str()) == 0) return true;
        error = "cannot move the recording to " + plan.final_path + ": " + reason(errno);
        return false;
    }
    // An earlier folder of frames: move it aside, put the new one in its
    // place, then remove the old one.
    const size_t slash = plan.final_path.find_last_of('/');
    const std::string dir = slash == 0 ? "/" : plan.final_path.substr(0, slash);
    std::string aside = temp_template(dir, plan.final_path.substr(slash + 1), ".zorvex-old-");
    std::vector<char> buf(aside.begin(), aside.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        error = "cannot replace " + plan.final_path + ": " + reason(errno);
        return false;
    }
    aside = buf.data();
    if (::rename(plan.final_path.c_str(), aside.c_str()) != 0) {
        error = "cannot replace " + plan.final_path + ": " + reason(errno);
        ::rmdir(aside.c_str());
        return false;
    }
    if (::rename(plan.temp_path.c_str(), plan.final_path.c_str()) != 0) {
        error = "cannot move the recording to " + plan.final_path + ": " + reason(errno);
        ::rename(aside.c_str(), plan.final_path.c_str());
        return false;
    }
    remove_path(aside);
    return true;
}

void discard_output(const OutputPlan& plan) {
    if (!plan.temp_path.empty()) remove_path(plan.temp_path);
}

}  // namespace host

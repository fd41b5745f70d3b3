// Output targets checked before anything is written: what a path names,
// where it lies, and the files no output may replace.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "files/output.h"
#include "files/output_detail.h"

namespace files {
namespace {

using detail::join;

// Device and inode are those found when protect ran: a file renamed since still matches, another
// put under its old name does not.
struct Protected {
    dev_t device = 0;
    ino_t inode = 0;
    std::string what;
};
std::vector<Protected> g_protected;

// An empty string means the mode suits the kind; check_target gives any other text as its refusal.
std::string describe(mode_t mode, TargetKind kind) {
    if (S_ISDIR(mode)) return kind == TargetKind::File ? "it is a folder" : "";
    if (S_ISREG(mode)) return kind == TargetKind::Folder ? "it exists and is not a folder" : "";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// Returns an empty string on failure, which no resolved path can be, as those begin with a slash.
// The folder must exist already; the reason names it because the error is about the folder, not
// the target.
std::string absolute_folder(const std::string& folder, std::string& reason) {
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) {
        reason = std::string(std::strerror(errno)) + " (" + folder + ")";
        return "";
    }
    return resolved;
}

}  // namespace

void protect(const std::string& path, const std::string& what) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
    g_protected.push_back({st.st_dev, st.st_ino, what});
}

void protect_own_program() { protect("/proc/self/exe", "this program's own file"); }

void clear_protected() { g_protected.clear(); }

// Settles where the path leads first, then judges what stands there. A new name returns early,
// since there is no file to judge, and leaves `reason` as the caller passed it.
std::optional<Target> check_target(const std::string& path, TargetKind kind, std::string& reason, Replaces replaces) {
    if (path.empty()) {
        reason = "no file name given";
        return std::nullopt;
    }
    Target t;
    t.given = path;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "a.gif" lies in ".", "/a.gif" in "/" and "out/a.gif" in "out"; "out/" leaves the name empty
    // and is refused below.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") {
        reason = "it names no file";
        return std::nullopt;
    }
    struct stat link {};
    // lstat sees the link itself, so a link to a missing file is refused below instead of passing
    // for a new name.
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        // ENOENT also comes when the folder is missing; then this call fails and gives the reason.
        const std::string abs = absolute_folder(folder, reason);
        if (abs.empty()) return std::nullopt;
        t.folder = abs;
        t.name = name;
        t.path = join(abs, name);
        return t;
    }
    if (S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) {
            reason = errno == ENOENT ? "it is a symbolic link to a missing file" : std::strerror(errno);
            return std::nullopt;
        }
        // Folder and name are taken from the resolved path, so the temporary goes beside the real
        // file and the rename onto `path` leaves the link alone.
        t.path = resolved;
        const size_t s = t.path.find_last_of('/');
        t.folder = s == 0 ? "/" : t.path.substr(0, s);
        t.name = t.path.substr(s + 1);
    } else {
        const std::string abs = absolute_folder(folder, reason);
        if (abs.empty()) return std::nullopt;
        t.folder = abs;
        t.name = name;
        t.path = join(abs, name);
    }
    if (::stat(t.path.c_str(), &t.st) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    t.exists = true;
    reason = describe(t.st.st_mode, kind);
    if (!reason.empty()) return std::nullopt;
    // Tested for folders too, and ahead of the container checks, so a protected program is refused
    // with its own description.
    for (const Protected& p : g_protected) {
        if (p.device == t.st.st_dev && p.inode == t.st.st_ino) {
            reason = "it is " + p.what;
            return std::nullopt;
        }
    }
    if (kind == TargetKind::File && replaces == Replaces::NoProgram && holds_container(t.path)) {
        reason = "it is a zorvex program with its picture and text (only zorvex-pack --out replaces one)";
        return std::nullopt;
    }
    // A new program replaces only a program: a photo, a page template or a
    // text named by mistake stays as it is.
    if (kind == TargetKind::File && replaces == Replaces::Program && !holds_container(t.path)) {
        reason = "it is no zorvex program with its picture and text (a program replaces only one, or takes a new name)";
        return std::nullopt;
    }
    // A rename asks only for a writable folder, so without this test a read-only file would be
    // replaced. AT_EACCESS asks for the effective user, the one a write is judged by.
    if (kind == TargetKind::File && ::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    return t;
}

}  // namespace files

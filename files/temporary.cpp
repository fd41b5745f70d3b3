// The temporaries beside a target: their names, the lock a writer holds on
// one, and the clean-up of those nobody holds.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "files/output.h"
#include "files/output_detail.h"

namespace files {
namespace {

using detail::join;
using detail::kLocks;
using detail::user_id;

std::set<std::string> g_cleaned_folders;

constexpr const char kTempMark[] = ".zorvex-";
constexpr size_t kTempMarkLength = sizeof kTempMark - 1;
constexpr size_t kRandomLength = 6;  // mkstemp's XXXXXX
// A name of at most 255 bytes: the stem leaves room for the dot, the mark,
// a PID, a tag and the random part.
constexpr size_t kLongestStem = 200;
// What the node build's temporaries carry in place of a PID.
constexpr const char kNodeOwner[] = "node";
// A temporary nobody can hold a lock on is taken for left behind once it
// has been untouched this long (a running writer touches it far more often).
constexpr time_t kUnheldAgeSeconds = 24 * 60 * 60;

// True when nobody holds the temporary: its lock is free (and now taken by
// `lock`, to be closed by the caller once it is removed). A temporary
// without a lock to test (the node build's, or one in a file system
// without locks) counts as left behind once it is old.
bool unheld(const std::string& path, const struct stat& st, long pid, int& lock) {
    lock = -1;
    const bool old = std::time(nullptr) - st.st_mtime > kUnheldAgeSeconds;
    if (!kLocks || pid == 0) return old;
    lock = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (lock < 0) return false;
    struct stat now {};
    bool free = false;
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
        free = ::fstat(lock, &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
    else
        free = errno != EWOULDBLOCK && old;
    if (!free) {
        ::close(lock);
        lock = -1;
    }
    return free;
}

}  // namespace

void remove_entry(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    if (DIR* d = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") ::unlink((path + "/" + n).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

std::string temp_template(const Target& target, const std::string& tag) {
    std::string name = ".";
    name.append(target.name, 0, kLongestStem);
    name.append(kTempMark).append(kLocks ? std::to_string(::getpid()) : kNodeOwner);
    name.append("-").append(tag).append("XXXXXX");
    return join(target.folder, name);
}

Temporary::~Temporary() { release(); }

Temporary::Temporary(Temporary&& other) noexcept : path_(std::move(other.path_)), lock_fd_(other.lock_fd_) {
    other.lock_fd_ = -1;
    other.path_.clear();
}

Temporary& Temporary::operator=(Temporary&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        lock_fd_ = other.lock_fd_;
        other.lock_fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

void Temporary::release() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

bool Temporary::create(const Target& target, bool folder, std::string& reason, int* fd, const std::string& tag) {
    release();
    path_.clear();
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = temp_template(target, tag);
        int write_fd = -1;
        if (folder ? ::mkdtemp(name.data()) == nullptr : (write_fd = ::mkstemp(name.data())) < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (write_fd >= 0) ::fcntl(write_fd, F_SETFD, FD_CLOEXEC);
        const auto keep = [&](int lock) {
            path_ = name;
            lock_fd_ = lock;
            if (fd)
                *fd = write_fd;
            else if (write_fd >= 0)
                ::close(write_fd);
            return true;
        };
        if (!kLocks) return keep(-1);
        // The lock is on a description of its own, so that closing the
        // descriptor written through keeps it.
        const int lock = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_DIRECTORY : 0));
        if (lock < 0 && errno != ENOENT) return keep(-1);  // cannot be opened to lock: written unheld
        if (lock >= 0) {
            if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
                struct stat st {};
                if (::fstat(lock, &st) == 0 && st.st_nlink > 0) return keep(lock);
            } else if (errno != EWOULDBLOCK) {
                // No locks in this file system: written unheld, and taken
                // for left behind only once old (see remove_stale_temporaries).
                ::close(lock);
                return keep(-1);
            }
            ::close(lock);
        }
        // A cleaning run took the new name for one nobody holds in the
        // instant before the lock, and removes it: another name.
        if (write_fd >= 0) ::close(write_fd);
    }
    reason = "no temporary beside it could be kept (another run removed each one)";
    return false;
}

bool is_temporary_name(const std::string& name, long& pid) {
    if (name.size() < 2 || name[0] != '.') return false;
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string::npos || mark < 2) return false;
    size_t i = mark + kTempMarkLength;
    const size_t digits = i;
    const bool node = name.compare(i, sizeof kNodeOwner - 1, kNodeOwner) == 0;
    if (node)
        i += sizeof kNodeOwner - 1;
    else
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    if (i == digits || i - digits > 10 || i >= name.size() || name[i] != '-') return false;
    const std::string rest = name.substr(i + 1);
    if (rest.size() != kRandomLength && !(rest.size() == kRandomLength + 3 && rest.compare(0, 3, "old") == 0))
        return false;
    pid = node ? 0 : std::strtol(name.c_str() + digits, nullptr, 10);
    return true;
}

int remove_stale_temporaries(const std::string& folder) {
    if (!g_cleaned_folders.insert(folder).second) return 0;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::pair<std::string, long>> ours;
    while (const dirent* e = ::readdir(d)) {
        long pid = 0;
        if (is_temporary_name(e->d_name, pid)) ours.emplace_back(e->d_name, pid);
    }
    ::closedir(d);
    int removed = 0;
    for (const auto& [n, pid] : ours) {
        const std::string path = join(folder, n);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != user_id()) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        int lock = -1;
        if (!unheld(path, st, pid, lock)) continue;
        remove_entry(path);  // while holding its lock, so no writer takes it meanwhile
        if (lock >= 0) ::close(lock);
        ++removed;
    }
    return removed;
}

}  // namespace files

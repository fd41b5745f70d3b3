#include "files/output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <streambuf>
#include <unistd.h>
#include <vector>

namespace files {
namespace {

struct Protected {
    dev_t device = 0;
    ino_t inode = 0;
    std::string what;
};
std::vector<Protected> g_protected;
std::set<std::string> g_cleaned_folders;

constexpr const char kTempMark[] = ".zorvex-";
constexpr size_t kTempMarkLength = sizeof kTempMark - 1;
constexpr size_t kRandomLength = 6;  // mkstemp's XXXXXX
// A name of at most 255 bytes: the stem leaves room for the dot, the mark,
// a PID, a tag and the random part.
constexpr size_t kLongestStem = 200;

std::string describe(mode_t mode, TargetKind kind) {
    if (S_ISDIR(mode)) return kind == TargetKind::File ? "it is a folder" : "";
    if (S_ISREG(mode)) return kind == TargetKind::Folder ? "it exists and is not a folder" : "";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

std::string absolute_folder(const std::string& folder, std::string& reason) {
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) {
        reason = std::string(std::strerror(errno)) + " (" + folder + ")";
        return "";
    }
    return resolved;
}

std::string join(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

bool process_gone(long pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool write_all(int fd, const uint8_t* data, size_t bytes, int& err) {
    while (bytes > 0) {
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        bytes -= size_t(n);
    }
    return true;
}

// Overwrites a regular file in place with the temporary's bytes.
bool copy_in_place(const std::string& temp, const std::string& path, std::string& reason) {
    const int in = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int err = 0;
    struct stat st {};
    if (in < 0 || out < 0) {
        err = errno;
    } else if (::fstat(out, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = EINVAL;
    } else if (::ftruncate(out, 0) != 0) {
        err = errno;
    } else {
        uint8_t buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) err = errno;
            if (n <= 0 || !write_all(out, buffer, size_t(n), err)) break;
        }
    }
    if (in >= 0) ::close(in);
    if (out >= 0 && ::close(out) != 0 && !err) err = errno;
    if (err) reason = err == EINVAL ? "it is no longer a regular file" : std::strerror(err);
    return err == 0;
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

void protect(const std::string& path, const std::string& what) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
    g_protected.push_back({st.st_dev, st.st_ino, what});
}

void protect_own_program() { protect("/proc/self/exe", "this program's own file"); }

void clear_protected() { g_protected.clear(); }

std::optional<Target> check_target(const std::string& path, TargetKind kind, std::string& reason) {
    if (path.empty()) {
        reason = "no file name given";
        return std::nullopt;
    }
    Target t;
    t.given = path;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") {
        reason = "it names no file";
        return std::nullopt;
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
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
    for (const Protected& p : g_protected) {
        if (p.device == t.st.st_dev && p.inode == t.st.st_ino) {
            reason = "it is " + p.what;
            return std::nullopt;
        }
    }
    if (kind == TargetKind::File && ::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    return t;
}

std::string temp_template(const Target& target, const std::string& tag) {
    std::string name = ".";
    name.append(target.name, 0, kLongestStem);
    name.append(kTempMark).append(std::to_string(::getpid())).append("-").append(tag).append("XXXXXX");
    return join(target.folder, name);
}

bool is_temporary_name(const std::string& name, long& pid) {
    if (name.size() < 2 || name[0] != '.') return false;
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string::npos || mark < 2) return false;
    size_t i = mark + kTempMarkLength;
    const size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    if (i == digits || i - digits > 10 || i >= name.size() || name[i] != '-') return false;
    const std::string rest = name.substr(i + 1);
    if (rest.size() != kRandomLength && !(rest.size() == kRandomLength + 3 && rest.compare(0, 3, "old") == 0))
        return false;
    pid = std::strtol(name.c_str() + digits, nullptr, 10);
    return true;
}

int remove_stale_temporaries(const std::string& folder) {
    if (!g_cleaned_folders.insert(folder).second) return 0;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        long pid = 0;
        if (is_temporary_name(e->d_name, pid) && pid != ::getpid() && process_gone(pid)) stale.push_back(e->d_name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& n : stale) {
        const std::string path = join(folder, n);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        remove_entry(path);
        ++removed;
    }
    return removed;
}

mode_t new_file_mode(bool executable) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return (executable ? 0777 : 0666) & ~mask;
}

bool install(const Target& target, const std::string& temp, bool executable, std::string& reason) {
    // The target as it stands now, not as it was checked.
    struct stat st {};
    const bool exists = ::stat(target.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (exists && ::geteuid() == 0) {
        const int ignored = ::chown(temp.c_str(), st.st_uid, st.st_gid);
        (void)ignored;
    }
    if (::chmod(temp.c_str(), exists ? st.st_mode & 07777 : new_file_mode(executable)) != 0) {
        reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (exists && st.st_nlink > 1) {
        const bool ok = copy_in_place(temp, target.path, reason);
        ::unlink(temp.c_str());
        return ok;
    }
    if (::rename(temp.c_str(), target.path.c_str()) != 0) {
        reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// The stream's buffer: 64 KiB, written to the file when full.
class OutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(OutputFile& file) : file_(file), bytes_(1 << 16) { setp(bytes_.data(), bytes_.data() + bytes_.size()); }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const size_t n = size_t(pptr() - pbase());
        setp(bytes_.data(), bytes_.data() + bytes_.size());
        return n == 0 || file_.write(bytes_.data(), n) ? 0 : -1;
    }

private:
    OutputFile& file_;
    std::vector<char> bytes_;
};

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(int err) {
    if (!error_) error_ = err;
    return false;
}

bool OutputFile::open(const std::string& path, std::string& reason, bool executable) {
    discard();
    error_ = 0;
    executable_ = executable;
    std::optional<Target> t = check_target(path, TargetKind::File, reason);
    if (!t) return false;
    target_ = *t;
    remove_stale_temporaries(target_.folder);
    std::string name = temp_template(target_);
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    temp_ = name;
    return true;
}

bool OutputFile::write(const void* data, size_t bytes) {
    if (fd_ < 0) return fail(EBADF);
    if (error_) return false;
    int err = 0;
    return write_all(fd_, static_cast<const uint8_t*>(data), bytes, err) || fail(err);
}

std::ostream& OutputFile::stream() {
    if (!stream_) {
        buffer_ = std::make_unique<Buffer>(*this);
        stream_ = std::make_unique<std::ostream>(buffer_.get());
    }
    return *stream_;
}

bool OutputFile::commit(std::string& reason) {
    if (stream_) stream_->flush();
    if (fd_ < 0) {
        reason = std::strerror(EBADF);
        return false;
    }
    if (::close(fd_) != 0) fail(errno);
    fd_ = -1;
    if (error_) {
        reason = std::strerror(error_);
        discard();
        return false;
    }
    const bool ok = install(target_, temp_, executable_, reason);
    temp_.clear();
    return ok;
}

void OutputFile::discard() {
    if (stream_) {
        stream_.reset();
        buffer_.reset();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error, bool executable) {
    OutputFile out;
    std::string reason;
    if (out.open(path, reason, executable)) {
        out.write(bytes.data(), bytes.size());
        if (out.commit(reason)) return true;
    }
    error = "cannot write " + path + ": " + reason;
    return false;
}

}  // namespace files

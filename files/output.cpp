#include "files/output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <streambuf>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "intro/container_format.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

EM_JS(int, node_umask, (), {
    const mask = process.umask(0o022);
    process.umask(mask);
    return mask;
});
EM_JS(int, node_uid, (), { return process.getuid ? process.getuid() : -1; });
#endif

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
// What the node build's temporaries carry in place of a PID.
constexpr const char kNodeOwner[] = "node";
// A temporary nobody can hold a lock on is taken for left behind once it
// has been untouched this long (a running writer touches it far more often).
constexpr time_t kUnheldAgeSeconds = 24 * 60 * 60;
// How far into a file the offset slot is looked for: an image is never
// larger than this.
constexpr off_t kSlotSearchBytes = off_t(64) << 20;

#ifdef __EMSCRIPTEN__
// Under node there are no locks (flock pretends to succeed), a PID of 42
// for every run, a umask of 0777 and a user id of 0: node's own answers are
// asked for instead.
constexpr bool kLocks = false;
mode_t current_umask() { return mode_t(node_umask()); }
uid_t user_id() { return uid_t(node_uid()); }
#else
constexpr bool kLocks = true;
mode_t current_umask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
uid_t user_id() { return ::geteuid(); }
#endif

// The offset slot's marker, put together at run time: kept whole among this
// library's constants, it would be a second marker in every program that
// links it, and the program's own file would no longer have one slot.
struct MarkerBytes {
    unsigned char bytes[kContainerMarkerBytes];
};
constexpr unsigned char kMarkerKey = 0xA5;
consteval MarkerBytes hidden_marker() {
    constexpr char plain[kContainerMarkerBytes] = ZORVEX_CONTAINER_MARKER;
    MarkerBytes m {};
    for (int i = 0; i < kContainerMarkerBytes; ++i) m.bytes[i] = static_cast<unsigned char>(plain[i]) ^ kMarkerKey;
    return m;
}
constexpr MarkerBytes kHiddenMarker = hidden_marker();

std::array<unsigned char, kContainerMarkerBytes> container_marker() {
    const volatile unsigned char key = kMarkerKey;  // read at run time, so never folded back
    std::array<unsigned char, kContainerMarkerBytes> m {};
    for (int i = 0; i < kContainerMarkerBytes; ++i) m[size_t(i)] = kHiddenMarker.bytes[i] ^ key;
    return m;
}

int64_t slot_number(const unsigned char* slot, size_t field) {
    const unsigned char* p = slot + field;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// A slot found at `at` makes a container when it is patched, lies in front
// of the text block, and a GIF begins where it puts the picture.
bool slot_names_a_picture(int fd, const unsigned char* slot, int64_t at, int64_t file_size) {
    const int64_t text_at = slot_number(slot, offsetof(ContainerSlot, TextOffset));
    const int64_t picture_at = slot_number(slot, offsetof(ContainerSlot, PictureOffset));
    const int64_t text_length = slot_number(slot, offsetof(ContainerSlot, TextLength));
    if (text_length < 1 || text_at < at + int64_t(sizeof(ContainerSlot)) || picture_at != text_at + text_length ||
        picture_at + 6 > file_size)
        return false;
    char signature[6];
    if (::pread(fd, signature, sizeof signature, off_t(picture_at)) != ssize_t(sizeof signature)) return false;
    return std::memcmp(signature, "GIF87a", 6) == 0 || std::memcmp(signature, "GIF89a", 6) == 0;
}

bool holds_container(int fd, int64_t file_size) {
    const auto marker = container_marker();
    constexpr size_t kChunk = 1 << 20, kSlot = sizeof(ContainerSlot);
    std::vector<unsigned char> buffer(kChunk + kSlot);
    const int64_t end = std::min<int64_t>(file_size, kSlotSearchBytes);
    int64_t base = 0;  // the file offset of buffer[0]
    size_t kept = 0;   // bytes carried over from the chunk before
    while (base + int64_t(kept) < end) {
        const size_t want = size_t(std::min<int64_t>(int64_t(kChunk), end - base - int64_t(kept)));
        const ssize_t n = ::pread(fd, buffer.data() + kept, want, off_t(base + int64_t(kept)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        const size_t have = kept + size_t(n);
        for (size_t from = 0; from + kContainerMarkerBytes <= have;) {
            const void* hit = ::memmem(buffer.data() + from, have - from, marker.data(), marker.size());
            if (!hit) break;
            const size_t at = size_t(static_cast<const unsigned char*>(hit) - buffer.data());
            if (at + kSlot > have) break;  // the slot goes on in the next chunk: looked at there
            if (slot_names_a_picture(fd, buffer.data() + at, base + int64_t(at), file_size)) return true;
            from = at + 1;
        }
        // The last bytes again in front of the next chunk, so a slot across
        // the seam is seen whole.
        const size_t carry = std::min(have, kSlot - 1);
        std::memmove(buffer.data(), buffer.data() + have - carry, carry);
        base += int64_t(have - carry);
        kept = carry;
    }
    return false;
}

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

bool holds_container(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && holds_container(fd, int64_t(st.st_size));
    ::close(fd);
    return held;
}

std::optional<Target> check_target(const std::string& path, TargetKind kind, std::string& reason, Replaces replaces) {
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
    if (kind == TargetKind::File && ::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    return t;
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

void ignore_write_signals() {
#ifndef __EMSCRIPTEN__
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
#endif
}

mode_t new_file_mode(bool executable) { return (executable ? 0777 : 0666) & ~current_umask(); }

bool install(const Target& target, const std::string& temp, bool executable, std::string& reason) {
    // The target as it stands now, not as it was checked.
    struct stat st {};
    const bool exists = ::stat(target.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (exists && user_id() == 0) {
        const int ignored = ::chown(temp.c_str(), st.st_uid, st.st_gid);
        (void)ignored;
    }
    // A program runs whatever mode the file it replaces had: it may run
    // wherever it may be read.
    mode_t mode = exists ? st.st_mode & 07777 : new_file_mode(executable);
    if (exists && executable) mode |= (mode & 0444) >> 2;
    if (::chmod(temp.c_str(), mode) != 0) {
        reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (exists && st.st_nlink > 1) {
        bool ok = copy_in_place(temp, target.path, reason);
        if (ok && executable && ::chmod(target.path.c_str(), mode) != 0) {
            reason = std::strerror(errno);
            ok = false;
        }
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
    std::optional<Target> t =
        check_target(path, TargetKind::File, reason, executable ? Replaces::Program : Replaces::NoProgram);
    if (!t) return false;
    target_ = *t;
    remove_stale_temporaries(target_.folder);
    if (!held_.create(target_, false, reason, &fd_)) {
        fd_ = -1;
        return false;
    }
    temp_ = held_.path();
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
    held_.release();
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
    held_.release();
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

// An output file written through its temporary and moved into place.
#include "files/output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/output_detail.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The mask can be read only by setting another, so the old one is put back at once.
EM_JS(int, node_umask, (), {
    const mask = process.umask(0o022);
    process.umask(mask);
    return mask;
});
// Without process.getuid the result is -1, which is not 0, so install leaves the owner alone.
EM_JS(int, node_uid, (), { return process.getuid ? process.getuid() : -1; });
#endif

namespace files {
namespace detail {

#ifdef __EMSCRIPTEN__
mode_t current_umask() { return mode_t(node_umask()); }
uid_t user_id() { return uid_t(node_uid()); }
#else
mode_t current_umask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
uid_t user_id() { return ::geteuid(); }
#endif

}  // namespace detail

namespace {

using detail::current_umask;
using detail::user_id;

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A result of 0
// is made EIO, or the loop could spin for ever. `err` is set only on failure.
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
    // Opened without O_TRUNC: the file is emptied only after fstat has shown it to be a regular
    // one. O_NONBLOCK keeps a FIFO in its place from holding up the open.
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
            // The test of `n` comes first, so a failed read never reaches write_all as a huge
            // size.
            if (n <= 0 || !write_all(out, buffer, size_t(n), err)) break;
        }
    }
    if (in >= 0) ::close(in);
    // close can report a write that failed late; an earlier error is kept over it.
    if (out >= 0 && ::close(out) != 0 && !err) err = errno;
    if (err) reason = err == EINVAL ? "it is no longer a regular file" : std::strerror(err);
    return err == 0;
}

}  // namespace

void ignore_write_signals() {
#ifndef __EMSCRIPTEN__
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
#endif
}

// With a mask of 022 a program gets 0755 and any other file 0644.
mode_t new_file_mode(bool executable) { return (executable ? 0777 : 0666) & ~current_umask(); }

// The temporary is gone whatever the result, renamed or unlinked; commit relies on this when it
// forgets the name.
bool install(const Target& target, const std::string& temp, bool executable, std::string& reason) {
    // The target as it stands now, not as it was checked.
    struct stat st {};
    const bool exists = ::stat(target.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (exists && user_id() == 0) {
        // Done before the chmod below, since a change of owner can clear the set-user-ID and
        // set-group-ID bits. A failure does not stop the install.
        const int ignored = ::chown(temp.c_str(), st.st_uid, st.st_gid);
        (void)ignored;
    }
    // A program runs whatever mode the file it replaces had: it may run
    // wherever it may be read.
    mode_t mode = exists ? st.st_mode & 07777 : new_file_mode(executable);
    // Each read bit is copied to the execute bit of the same class: 0640 gains 0110 and becomes
    // 0750.
    if (exists && executable) mode |= (mode & 0444) >> 2;
    if (::chmod(temp.c_str(), mode) != 0) {
        reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // A rename would part this name from the file's other hard links, so the bytes are written
    // into the shared file instead.
    if (exists && st.st_nlink > 1) {
        bool ok = copy_in_place(temp, target.path, reason);
        // The copy carries bytes, not the mode. Only a program can need another mode than the file
        // already has.
        if (ok && executable && ::chmod(target.path.c_str(), mode) != 0) {
            reason = std::strerror(errno);
            ok = false;
        }
        ::unlink(temp.c_str());
        return ok;
    }
    // rename swaps the name in one step, but only within one file system, so the temporary must
    // lie on the target's.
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
    // Empties the buffer, then puts `c` in the room made. An eof for `c` asks only for the
    // emptying, and not_eof keeps that from looking like a failure.
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        // Taken before setp, which moves pptr back to the start. The buffer is reset even when the
        // write fails; the error stays in the OutputFile.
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

// Keeps the first error, as later ones tend to follow from it, and returns false so that callers
// can return its result.
bool OutputFile::fail(int err) {
    if (!error_) error_ = err;
    return false;
}

// An output still open from before is dropped first, so one object can write several files in
// turn.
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
        // -1 marks that no file is open, which write, commit and discard all test.
        fd_ = -1;
        return false;
    }
    temp_ = held_.path();
    return true;
}

// After the first error nothing more is written, and commit reports that error. A caller may
// therefore ignore the results in between.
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
    // The stream's last bytes must reach the file while it is still open. An error in this flush
    // lands in `error_` and is seen below.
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
    // The name is forgotten so that a later discard does not unlink it.
    temp_.clear();
    held_.release();
    return ok;
}

// Leaves every member as if nothing were open, so it can run again, as it does in the destructor
// after a commit. Bytes still in the stream's buffer are dropped, not written.
void OutputFile::discard() {
    if (stream_) {
        // The stream points at the buffer, so it goes first.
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
        // The result is not needed here: commit fails with the same error.
        out.write(bytes.data(), bytes.size());
        if (out.commit(reason)) return true;
    }
    error = "cannot write " + path + ": " + reason;
    return false;
}

}  // namespace files

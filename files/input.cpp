/*
 * Reads whole files into memory and words the refusals. read_bounded checks the path, opens it,
 * checks the open file again and sizes its buffer from that, then reads until the end or the
 * limit. read_file checks neither kind nor size and reads to the end of whatever opens. Both
 * return nullopt with one line in `error` when they fail.
 */
#include "files/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace files {
namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// Closes the descriptor on every way out of read_bounded. A copy would close it a second time, so
// it must not be copied.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string describe_size(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = double(bytes) / 1024;
    int unit = 0;
    // Stops at TiB, the last unit, however large the value still is.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char buf[32];
    // Only an exact value is shown without a fraction: 16384 bytes give "16 KiB" and 1536 give
    // "1.5 KiB", while one byte over 3 GiB gives "3.0 GiB".
    if (value == double(uint64_t(value)))
        std::snprintf(buf, sizeof buf, "%llu %s", static_cast<unsigned long long>(value), kUnits[unit]);
    else
        std::snprintf(buf, sizeof buf, "%.1f %s", value, kUnits[unit]);
    return buf;
}

std::string too_large(const std::string& has, size_t limit, const std::string& what) {
    return "the file has " + has + ", more than the " + describe_size(limit) + " a " + what + " may have";
}

std::optional<std::vector<uint8_t>> read_bounded(const std::string& path, size_t limit, const std::string& what,
                                                 std::string& error) {
    auto refuse = [&](const std::string& has) {
        error = "cannot read " + path + ": " + too_large(has, limit, what);
        return std::nullopt;
    };
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; where an
    // open cannot be told not to wait (under node), what is there is looked
    // at first.
    struct stat st {};
    // A failing stat is not reported here; the open below fails in its turn and gives the reason.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot read " + path + ": not a regular file (" + KindOf(st.st_mode) + ")";
        return std::nullopt;
    }
    Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (::fstat(file.fd, &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The path may name something else since the first look, so the descriptor itself is asked;
    // its size is the one used from here on.
    if (!S_ISREG(st.st_mode)) {
        error = "cannot read " + path + ": not a regular file (" + KindOf(st.st_mode) + ")";
        return std::nullopt;
    }
    if (uint64_t(st.st_size) > limit) return refuse(describe_size(uint64_t(st.st_size)));

    // One byte more than the limit tells a file that grew meanwhile.
    std::vector<uint8_t> bytes(size_t(st.st_size) + 1);
    size_t done = 0;
    for (;;) {
        // Full means the file gave more than its size promised. The buffer doubles but stops at
        // `limit` + 1, so a full buffer of that size proves the file is over the limit. With a
        // limit of 100 and a size of 60 it goes from 61 to 101 bytes.
        if (done == bytes.size()) {
            if (bytes.size() > limit) return refuse("more than that");
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    if (done > limit) return refuse("more than that");
    // Drops the spare byte, and more if the file shrank after its size was taken.
    bytes.resize(done);
    return bytes;
}

std::optional<std::vector<uint8_t>> read_file(const std::string& path, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // fread gives 0 both at the end and on an error; only ferror tells them apart, and it must be
    // asked before the file is closed.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return bytes;
}

}  // namespace files

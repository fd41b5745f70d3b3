// Whether a file holds the show's container, looked for by streaming over
// it, so a large file is never read whole.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/output.h"
#include "intro/container_format.h"

namespace files {
namespace {

// How far into a file the offset slot is looked for: an image is never
// larger than this.
constexpr off_t kSlotSearchBytes = off_t(64) << 20;

// A slot found at `at` makes a container when it is patched, lies in front
// of the text block, and a GIF begins where it puts the picture.
bool slot_names_a_picture(int fd, const uint8_t* slot, int64_t at, int64_t file_size) {
    const SlotNumbers numbers = ReadSlotNumbers(slot);
    if (JudgeSlot(numbers, at) != SlotState::Patched || int64_t(numbers.PictureOffset) + 6 > file_size) return false;
    char signature[6];
    if (::pread(fd, signature, sizeof signature, off_t(numbers.PictureOffset)) != ssize_t(sizeof signature))
        return false;
    return std::memcmp(signature, "GIF87a", 6) == 0 || std::memcmp(signature, "GIF89a", 6) == 0;
}

bool holds_container(int fd, int64_t file_size) {
    SlotScanner scanner(1 << 20);
    const int64_t end = std::min<int64_t>(file_size, kSlotSearchBytes);
    bool held = false;
    while (!held && scanner.Next() < end) {
        const size_t want = size_t(std::min<int64_t>(int64_t(scanner.SpaceBytes()), end - scanner.Next()));
        const ssize_t n = ::pread(fd, scanner.Space(), want, off_t(scanner.Next()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        scanner.Take(size_t(n), [&](int64_t at, const uint8_t* slot) {
            held = slot_names_a_picture(fd, slot, at, file_size);
            return !held;
        });
    }
    return held;
}

}  // namespace

bool holds_container(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && holds_container(fd, int64_t(st.st_size));
    ::close(fd);
    return held;
}

}  // namespace files

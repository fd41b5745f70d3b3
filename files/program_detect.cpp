// Whether a file holds the show's container, looked for by streaming over
// it, so a large file is never read whole.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/output.h"
#include "intro/container_format.h"

namespace files {
namespace {

// How far into a file the offset slot is looked for: an image is never
// larger than this.
constexpr off_t kSlotSearchBytes = off_t(64) << 20;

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

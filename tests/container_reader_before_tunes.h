// The container's reader as it was released before intros carried tunes
// (its slot search, GIF walk and layout check, kept as they were), to show
// that a container with a tune is still read by the programs already out
// there: zorvex-pack --info, --web and --link --from, the node build.
#pragma once
#include <optional>
#include <span>
#include <string>

#include "content/container.h"

namespace before_tunes {

using container::Bytes;
using container::Layout;
using container::Slot;

}  // namespace before_tunes


#include <algorithm>
#include <climits>

#include "intro/container_format.h"

namespace before_tunes {
namespace {

constexpr uint8_t kMarker[kContainerMarkerBytes] = ZORVEX_CONTAINER_MARKER;
constexpr size_t kSlotBytes = sizeof(ContainerSlot);

int32_t get_le32(Bytes b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// Skips a run of sub-blocks (size byte, data, ..., size 0); the position
// behind the terminator, or nullopt when the bytes end first.
std::optional<size_t> skip_sub_blocks(Bytes b, size_t at) {
    while (at < b.size()) {
        const size_t n = b[at];
        at += 1 + n;
        if (n == 0) return at;
    }
    return std::nullopt;
}

}  // namespace

inline std::optional<Slot> FindSlot(Bytes image, std::string& error) {
    const auto first = std::search(image.begin(), image.end(), std::begin(kMarker), std::end(kMarker));
    if (first == image.end()) {
        error = "no offset slot: not a zorvex program image";
        return std::nullopt;
    }
    if (std::search(first + 1, image.end(), std::begin(kMarker), std::end(kMarker)) != image.end()) {
        error = "the offset slot's marker appears more than once";
        return std::nullopt;
    }
    Slot s;
    s.position = size_t(first - image.begin());
    if (s.position + kSlotBytes > image.size()) {
        error = "the offset slot is cut off";
        return std::nullopt;
    }
    const size_t at = s.position;
    s.text_offset = get_le32(image, at + offsetof(ContainerSlot, TextOffset));
    s.picture_offset = get_le32(image, at + offsetof(ContainerSlot, PictureOffset));
    s.text_length = get_le32(image, at + offsetof(ContainerSlot, TextLength));
    s.text_lead = get_le32(image, at + offsetof(ContainerSlot, TextLead));
    const int32_t shift = get_le32(image, at + offsetof(ContainerSlot, ScrambleShift));
    if (s.text_length < 1 || s.text_length > INT16_MAX || shift < 0 || shift > 255) {
        error = "the offset slot holds no sensible text length or shift";
        return std::nullopt;
    }
    s.scramble_shift = uint8_t(shift);
    if (s.patched() && (int64_t(s.text_offset) < int64_t(s.position + kSlotBytes) ||
                        int64_t(s.picture_offset) != int64_t(s.text_offset) + s.text_length)) {
        error = "the offset slot holds offsets that do not fit its image";
        return std::nullopt;
    }
    return s;
}


inline std::optional<size_t> GifLength(Bytes b) {
    if (b.size() < 13 || b[0] != 'G' || b[1] != 'I' || b[2] != 'F') return std::nullopt;
    size_t at = 13;
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    while (at < b.size()) {
        switch (b[at]) {
        case ';':
            return at + 1;
        case ',': {
            if (at + 10 > b.size()) return std::nullopt;
            const uint8_t flags = b[at + 9];
            at += 10;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            at += 1;  // the minimum code size
            auto behind = skip_sub_blocks(b, at);
            if (!behind) return std::nullopt;
            at = *behind;
            break;
        }
        case '!': {
            auto behind = skip_sub_blocks(b, at + 2);
            if (!behind) return std::nullopt;
            at = *behind;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

inline std::optional<Layout> ReadLayout(Bytes file, std::string& error) {
    auto slot = FindSlot(file, error);
    if (!slot) return std::nullopt;
    if (!slot->patched()) {
        error = "a plain program image: its offset slot was never patched";
        return std::nullopt;
    }
    Layout l;
    l.slot = *slot;
    l.image_length = size_t(slot->text_offset);
    l.text_offset = size_t(slot->text_offset);
    l.text_length = size_t(slot->text_length);
    l.picture_offset = size_t(slot->picture_offset);
    if (l.picture_offset >= file.size()) {
        error = "the file ends before the picture offset " + std::to_string(l.picture_offset);
        return std::nullopt;
    }
    auto length = GifLength(file.subspan(l.picture_offset));
    if (!length) {
        error = "no whole GIF picture at offset " + std::to_string(l.picture_offset);
        return std::nullopt;
    }
    l.picture_length = file.size() - l.picture_offset;
    if (*length != l.picture_length) {
        error = std::to_string(l.picture_length - *length) + " bytes behind the picture's trailer";
        return std::nullopt;
    }
    return l;
}




}  // namespace before_tunes

// The program file as a container: the program image, then the scroll text
// block, then the GIF picture, with nothing between or behind them and
// nothing that marks them. The constants and the slot of that layout, and
// the one scanner that finds and judges them, the one statement of it for
// the program, the build, the packer, the output layer and the hosts
// (content/container.h reads and writes the blocks by it): the standard
// library only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// The scroll text block: its length in bytes (545 characters and a last
// byte that is never read), the blanks in front of the text, and the shift
// by which every stored byte is lowered (modulo 256).
constexpr int16_t TextLength = 546;
constexpr int16_t TextLead = 39;
constexpr uint8_t ScrambleShift = 61;

// The reserved slot in the program image. The build writes the offsets of
// the two blocks into it after linking (the file length does not change);
// tools find it by its marker. All numbers little-endian.
constexpr int kContainerMarkerBytes = 16;
struct ContainerSlot {
    char Marker[kContainerMarkerBytes];
    int32_t TextOffset;     // the image length; 0 until the build patches it
    int32_t PictureOffset;  // TextOffset + TextLength; 0 until patched
    int32_t TextLength;     // the block length this image reads
    int32_t TextLead;
    int32_t ScrambleShift;
};
static_assert(sizeof(ContainerSlot) == 36);
// The marker's bytes, spelled out only in the slot itself and in the tools.
#define ZORVEX_CONTAINER_MARKER {'z', 'o', 'r', 'v', 'e', 'x', '-', 'c', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r'}

// The most bytes of a tune an intro may carry (a tracker module: MOD, S3M,
// XM or IT). The show never reads it; the hosts play it.
constexpr std::size_t kTuneMaxBytes = 256 * 1024;

// A tune travels inside the picture's GIF, as an application extension
// behind the image and in front of the trailer: every reader of the
// picture skips an extension it does not know (the show's own decoder stops
// at the image's end code and never gets there), and whatever walks the GIF
// to its trailer, as every reader of the layout does, walks over it. Its
// data sub-blocks hold the module's bytes as they are.
constexpr uint8_t kTuneIdentifier[11] = {'Z', 'O', 'R', 'V', 'E', 'X', 'T', 'U', 'N', 'E', '1'};
// The extension's introducer (21h), label (FFh) and identifier's size,
// then the identifier: the bytes in front of the module's sub-blocks.
constexpr std::size_t kTuneHeaderBytes = 3 + sizeof kTuneIdentifier;

// ---- The one scanner of the layout, for every reader of a container ----
// (the packer's side, the output layer that will not write over a program,
// the page's blocks, the build's steps): standard library only.

constexpr std::size_t kContainerSlotBytes = sizeof(ContainerSlot);

// A slot's numbers as they lie in its bytes.
struct SlotNumbers {
    int32_t TextOffset, PictureOffset, TextLength, TextLead, ScrambleShift;
};

inline int32_t SlotNumberAt(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

inline SlotNumbers ReadSlotNumbers(const uint8_t* slot) {
    return {SlotNumberAt(slot + offsetof(ContainerSlot, TextOffset)),
            SlotNumberAt(slot + offsetof(ContainerSlot, PictureOffset)),
            SlotNumberAt(slot + offsetof(ContainerSlot, TextLength)),
            SlotNumberAt(slot + offsetof(ContainerSlot, TextLead)),
            SlotNumberAt(slot + offsetof(ContainerSlot, ScrambleShift))};
}

inline void WriteSlotOffsets(uint8_t* slot, int32_t text_offset, int32_t picture_offset) {
    for (int i = 0; i < 4; ++i) {
        slot[offsetof(ContainerSlot, TextOffset) + std::size_t(i)] = uint8_t(uint32_t(text_offset) >> (8 * i));
        slot[offsetof(ContainerSlot, PictureOffset) + std::size_t(i)] = uint8_t(uint32_t(picture_offset) >> (8 * i));
    }
}

// The picture follows the text block without a gap.
inline bool BlocksFollow(int64_t text_offset, int64_t picture_offset, int64_t text_length) {
    return text_length >= 1 && picture_offset == text_offset + text_length;
}

// What a slot's numbers say of it, the slot lying at `position` in its file.
enum class SlotState : uint8_t {
    Unpatched,  // a plain program image: both offsets 0
    Patched,    // the offsets of a container's blocks, behind the slot
    Senseless,  // no text length or shift the show could read
    Misplaced,  // offsets that do not fit the image
};
inline SlotState JudgeSlot(const SlotNumbers& s, int64_t position) {
    if (s.TextLength < 1 || s.TextLength > INT16_MAX || s.ScrambleShift < 0 || s.ScrambleShift > 255)
        return SlotState::Senseless;
    if (s.TextOffset == 0 && s.PictureOffset == 0) return SlotState::Unpatched;
    if (int64_t(s.TextOffset) < position + int64_t(kContainerSlotBytes) ||
        !BlocksFollow(s.TextOffset, s.PictureOffset, s.TextLength))
        return SlotState::Misplaced;
    return SlotState::Patched;
}

// The marker, put together at run time: kept whole among a program's
// constants, it would be a second marker in every program that scans for
// it, and a program's own file would no longer have one slot.
using ContainerMarkerBytes = std::array<uint8_t, kContainerMarkerBytes>;
inline ContainerMarkerBytes ContainerMarker() {
    constexpr uint8_t kKey = 0xA5;
    struct Hidden {
        uint8_t bytes[kContainerMarkerBytes];
    };
    constexpr Hidden hidden = [] {
        constexpr char plain[kContainerMarkerBytes] = ZORVEX_CONTAINER_MARKER;
        Hidden h{};
        for (int i = 0; i < kContainerMarkerBytes; ++i) h.bytes[i] = uint8_t(uint8_t(plain[i]) ^ kKey);
        return h;
    }();
    const volatile uint8_t key = kKey;  // read at run time, so never folded back
    ContainerMarkerBytes m{};
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(hidden.bytes[i] ^ key);
    return m;
}

// Looks through `bytes`, which lie at file offset `base`, for the marker:
// `found(position, slot)` for each one whose whole slot lies in `bytes`
// (`slot` its first byte), until `found` returns false. Returns false when
// it was stopped so.
template <typename Found>
bool ScanSlots(std::span<const uint8_t> bytes, int64_t base, const ContainerMarkerBytes& marker, Found&& found) {
    const uint8_t* const begin = bytes.data();
    const std::size_t size = bytes.size();
    for (std::size_t from = 0; from + kContainerSlotBytes <= size;) {
        const void* hit = std::memchr(begin + from, marker[0], size - from - kContainerSlotBytes + 1);
        if (!hit) break;
        const std::size_t at = std::size_t(static_cast<const uint8_t*>(hit) - begin);
        if (std::memcmp(begin + at, marker.data(), marker.size()) == 0 && !found(base + int64_t(at), begin + at))
            return false;
        from = at + 1;
    }
    return true;
}

// A file's bytes taken in pieces, in order, for files too large to hold:
// read the next piece into Space(), then Take() the bytes that came. The
// last bytes of each piece stay in front of the next, so a slot across the
// seam is seen whole, and seen once.
class SlotScanner {
public:
    explicit SlotScanner(std::size_t piece_bytes) : buffer_(piece_bytes + kContainerSlotBytes - 1) {}
    uint8_t* Space() { return buffer_.data() + kept_; }
    std::size_t SpaceBytes() const { return buffer_.size() - kept_; }
    // The file offset of the next byte to be read.
    int64_t Next() const { return base_ + int64_t(kept_); }
    template <typename Found>
    bool Take(std::size_t got, Found&& found) {
        const std::size_t have = kept_ + got;
        if (!ScanSlots(std::span<const uint8_t>(buffer_.data(), have), base_, marker_, found)) return false;
        const std::size_t carry = have < kContainerSlotBytes - 1 ? have : kContainerSlotBytes - 1;
        std::memmove(buffer_.data(), buffer_.data() + have - carry, carry);
        base_ += int64_t(have - carry);
        kept_ = carry;
        return true;
    }

private:
    std::vector<uint8_t> buffer_;
    ContainerMarkerBytes marker_ = ContainerMarker();
    int64_t base_ = 0;  // the file offset of buffer_[0]
    std::size_t kept_ = 0;
};

// A GIF walked block by block from its signature: where its trailer lies,
// and where the tune's extension lies when it has one behind its first
// image.
struct GifWalk {
    std::size_t Length = 0;       // up to and with the trailer
    std::size_t TuneAt = 0;       // the extension's first byte (0: none)
    std::size_t TuneEnd = 0;      // behind its terminator
    std::size_t TuneBytes = 0;    // the module's bytes in its sub-blocks
    int Tunes = 0;                // how many such extensions there are
};

// Skips a run of sub-blocks (size byte, data, ..., size 0), counting their
// data bytes; the position behind the terminator, or 0 when the bytes end
// first.
inline std::size_t SkipSubBlocks(std::span<const uint8_t> b, std::size_t at, std::size_t* data_bytes = nullptr) {
    while (at < b.size()) {
        const std::size_t n = b[at];
        at += 1 + n;
        if (n == 0) return at;
        if (data_bytes) *data_bytes += n;
    }
    return 0;
}

// False when the bytes are cut short or are not a GIF.
inline bool WalkGif(std::span<const uint8_t> b, GifWalk& walk) {
    walk = GifWalk{};
    if (b.size() < 13 || b[0] != 'G' || b[1] != 'I' || b[2] != 'F') return false;
    std::size_t at = 13;
    if (b[10] & 0x80) at += std::size_t(3) << ((b[10] & 7) + 1);
    bool image_seen = false;
    while (at < b.size()) {
        switch (b[at]) {
        case ';':
            walk.Length = at + 1;
            return true;
        case ',': {
            if (at + 10 > b.size()) return false;
            const uint8_t flags = b[at + 9];
            at += 10;
            if (flags & 0x80) at += std::size_t(3) << ((flags & 7) + 1);
            at += 1;  // the minimum code size
            at = SkipSubBlocks(b, at);
            if (at == 0) return false;
            image_seen = true;
            break;
        }
        case '!': {
            const std::size_t start = at;
            const bool tune = image_seen && at + kTuneHeaderBytes <= b.size() && b[at + 1] == 0xFF &&
                              b[at + 2] == sizeof kTuneIdentifier &&
                              std::memcmp(b.data() + at + 3, kTuneIdentifier, sizeof kTuneIdentifier) == 0;
            std::size_t data_bytes = 0;
            at = tune ? SkipSubBlocks(b, at + kTuneHeaderBytes, &data_bytes) : SkipSubBlocks(b, at + 2);
            if (at == 0) return false;
            if (tune && ++walk.Tunes == 1) {
                walk.TuneAt = start;
                walk.TuneEnd = at;
                walk.TuneBytes = data_bytes;
            }
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

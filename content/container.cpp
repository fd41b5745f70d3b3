/*
 * Finds the offset slot in a program image, checks the layout of a finished container, puts new
 * containers together, and adds, replaces or removes the tune inside the picture. ReadLayout and
 * build both start from FindSlot, and the GIF walk tells them where the picture ends and where a
 * tune lies. PutTune chains ReadLayout and PictureWithTune, which strips old tunes before it
 * inserts a new one. The functions share no state: they work on the bytes handed in, and those
 * that return an optional with an error string put the reason there when they fail.
 */
#include "content/container.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "intro/container_format.h"

namespace container {
namespace {

// The tune's extension block: introducer, label, the identifier's size and
// the identifier, then the module's bytes in sub-blocks of at most 255.
std::vector<uint8_t> TuneExtension(Bytes tune) {
    std::vector<uint8_t> out = {0x21, 0xFF, uint8_t(sizeof kTuneIdentifier)};
    out.insert(out.end(), std::begin(kTuneIdentifier), std::end(kTuneIdentifier));
    // Room for one size byte per sub-block and the terminator: 600 bytes make sub-blocks of 255,
    // 255 and 90, so 3 + 1 = 4 extra bytes, which is 600 / 255 + 2.
    out.reserve(out.size() + tune.size() + tune.size() / 255 + 2);
    for (size_t at = 0; at < tune.size(); at += 255) {
        const size_t n = std::min<size_t>(255, tune.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), tune.begin() + ptrdiff_t(at), tune.begin() + ptrdiff_t(at + n));
    }
    // A size of zero ends the chain; without it a reader would take the GIF's trailer behind the
    // block for another size.
    out.push_back(0);
    return out;
}

// The data of the sub-blocks from `at` to their terminator.
std::vector<uint8_t> JoinSubBlocks(Bytes b, size_t at, size_t bytes) {
    // `at` must stand on a size byte, not on the extension's introducer. `bytes` merely sizes the
    // reservation; the zero size ends the loop.
    std::vector<uint8_t> out;
    out.reserve(bytes);
    while (at < b.size() && b[at] != 0) {
        const size_t n = b[at];
        out.insert(out.end(), b.begin() + ptrdiff_t(at + 1), b.begin() + ptrdiff_t(at + 1 + n));
        at += 1 + n;
    }
    return out;
}

std::string TooLargeTune(size_t bytes) {
    return "the tune has " + std::to_string(bytes) + " bytes, more than the " + std::to_string(kTuneMaxBytes) +
           " an intro may carry";
}

}  // namespace

std::optional<Slot> FindSlot(Bytes image, std::string& error) {
    std::optional<Slot> s;
    int markers = 0;
    const auto marker = ContainerMarker();
    // The scan goes on after the first marker so that duplicates are counted, but the first slot
    // alone is read and judged.
    ScanSlots(image, 0, marker, [&](int64_t at, const uint8_t* slot) {
        if (++markers == 1) {
            const SlotNumbers n = ReadSlotNumbers(slot);
            s = Slot{size_t(at), n.TextOffset, n.PictureOffset, n.TextLength, n.TextLead, uint8_t(n.ScrambleShift)};
            switch (JudgeSlot(n, at)) {
            case SlotState::Senseless:
                error = "the offset slot holds no sensible text length or shift";
                // The reset leaves the marker count at 1, so a refused slot is not reported below
                // as a missing one.
                s.reset();
                break;
            case SlotState::Misplaced:
                error = "the offset slot holds offsets that do not fit its image";
                s.reset();
                break;
            default:
                break;
            }
        }
        return true;
    });
    // A marker in the image's last bytes, too close to its end for a slot.
    const auto tail = image.last(std::min(image.size(), kContainerSlotBytes - 1));
    // The tail is one byte shorter than a slot, so no whole slot can start in it and a marker
    // found here is a cut-off one.
    int cut_off = 0;
    for (auto at = tail.begin(); (at = std::search(at, tail.end(), marker.begin(), marker.end())) != tail.end(); ++at)
        ++cut_off;
    // Duplicates are judged before the cut-off case: one whole slot and one cut-off marker add up
    // to 2, and nothing tells which is the real one.
    if (markers + cut_off > 1) {
        error = "the offset slot's marker appears more than once";
        return std::nullopt;
    }
    if (cut_off) {
        error = "the offset slot is cut off";
        return std::nullopt;
    }
    if (markers == 0) {
        error = "no offset slot: not a zorvex program image";
        return std::nullopt;
    }
    // Empty when the first slot was refused; the error then still holds the reason set during the
    // scan.
    return s;
}

// `slot` must come from this image or from one with the same beginning, since its position is used
// as it stands.
void PatchSlot(std::vector<uint8_t>& image, const Slot& slot, int32_t text_offset, int32_t picture_offset) {
    WriteSlotOffsets(image.data() + slot.position, text_offset, picture_offset);
}

std::optional<size_t> GifLength(Bytes bytes) {
    GifWalk walk;
    if (!WalkGif(bytes, walk)) return std::nullopt;
    return walk.Length;
}

std::optional<Layout> ReadLayout(Bytes file, std::string& error) {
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
    // Has to come before the subspan below, which may not start behind the end of the file.
    if (l.picture_offset >= file.size()) {
        error = "the file ends before the picture offset " + std::to_string(l.picture_offset);
        return std::nullopt;
    }
    GifWalk walk;
    if (!WalkGif(file.subspan(l.picture_offset), walk)) {
        error = "no whole GIF picture at offset " + std::to_string(l.picture_offset);
        return std::nullopt;
    }
    l.picture_length = file.size() - l.picture_offset;
    if (walk.Length != l.picture_length) {
        error = std::to_string(l.picture_length - walk.Length) + " bytes behind the picture's trailer";
        return std::nullopt;
    }
    // The walk reports the place of the first tune only, so further ones could not be described in
    // the layout.
    if (walk.Tunes > 1) {
        error = "the picture carries " + std::to_string(walk.Tunes) + " tunes, not one";
        return std::nullopt;
    }
    if (walk.Tunes == 1) {
        if (walk.TuneBytes == 0 || walk.TuneBytes > kTuneMaxBytes) {
            error = walk.TuneBytes == 0 ? "the picture carries an empty tune" : TooLargeTune(walk.TuneBytes);
            return std::nullopt;
        }
        // The walk counts from the picture's start, the layout from the file's: a picture at 5000
        // with a tune at 300 gives 5300.
        l.tune_offset = l.picture_offset + walk.TuneAt;
        // The whole extension block, with its header, size bytes and terminator; tune_bytes counts
        // the module alone.
        l.tune_length = walk.TuneEnd - walk.TuneAt;
        l.tune_bytes = walk.TuneBytes;
    }
    return l;
}

std::optional<std::vector<uint8_t>> StoreText(std::string_view cp437, const Slot& slot, std::string& error) {
    const size_t characters = size_t(slot.text_length - 1);
    if (cp437.size() > characters) {
        error = "the text has " + std::to_string(cp437.size() - characters) + " characters too many (at most " +
                std::to_string(characters) + ")";
        return std::nullopt;
    }
    // The padding is laid down before the shift, so the blanks are scrambled like the text: with a
    // shift of 5 a blank, 32, is stored as 27, and a 3 wraps round to 254.
    std::vector<uint8_t> block(size_t(slot.text_length), uint8_t(' '));
    std::copy(cp437.begin(), cp437.end(), block.begin());
    for (uint8_t& b : block) b = uint8_t(b - slot.scramble_shift);
    return block;
}

std::string ReadText(Bytes block, const Slot& slot) {
    std::string text;
    const size_t characters = std::min(block.size(), size_t(slot.text_length - 1));
    // The narrowing to a byte undoes the wrap: 254 + 5 = 259 becomes 3. The padding blanks stay in
    // the result.
    for (size_t i = 0; i < characters; ++i) text.push_back(char(uint8_t(block[i] + slot.scramble_shift)));
    return text;
}

std::optional<std::vector<uint8_t>> build(Bytes image, Bytes text_block, Bytes gif, std::string& error,
                                          Bytes tune) {
    auto slot = FindSlot(image, error);
    if (!slot) return std::nullopt;
    // The image part of a container ends where its text block began.
    size_t image_length = image.size();
    if (slot->patched()) {
        // An offset equal to the size passes: that is the image part of a container, cut off
        // exactly where its text began.
        if (size_t(slot->text_offset) > image.size()) {
            error = "the image's offset slot points behind its end";
            return std::nullopt;
        }
        image_length = size_t(slot->text_offset);
    }
    // The picture offset is worked out from the slot's text length, so a block of another size
    // would put the picture elsewhere than the slot says.
    if (text_block.size() != size_t(slot->text_length)) {
        error = "the text block has " + std::to_string(text_block.size()) + " bytes, the image reads " +
                std::to_string(slot->text_length);
        return std::nullopt;
    }
    auto length = GifLength(gif);
    if (!length || *length != gif.size()) {
        error = length ? "bytes behind the picture's trailer" : "the picture is not a whole GIF";
        return std::nullopt;
    }
    // The sum is the picture offset, the larger of the two numbers written into the slot.
    if (image_length + text_block.size() > size_t(INT32_MAX)) {
        error = "the image is too long for 32-bit offsets";
        return std::nullopt;
    }
    // Declared outside the branch because `gif` becomes a view of its bytes, which must live until
    // they are copied into the output.
    std::optional<std::vector<uint8_t>> with_tune;
    // An empty tune leaves the GIF as given, with a tune it may already hold; PictureWithTune
    // would take that one out.
    if (!tune.empty()) {
        with_tune = PictureWithTune(gif, tune, error);
        if (!with_tune) return std::nullopt;
        gif = *with_tune;
    }
    std::vector<uint8_t> out(image.begin(), image.begin() + long(image_length));
    const int32_t text_offset = int32_t(image_length);
    // Text at 40000 with a length of 1000 puts the picture at 41000. The patch goes into the copy,
    // and the caller's image stays unchanged.
    PatchSlot(out, *slot, text_offset, int32_t(text_offset + slot->text_length));
    out.insert(out.end(), text_block.begin(), text_block.end());
    out.insert(out.end(), gif.begin(), gif.end());
    return out;
}

std::optional<std::vector<uint8_t>> PictureWithTune(Bytes gif, Bytes tune, std::string& error) {
    if (tune.size() > kTuneMaxBytes) {
        error = TooLargeTune(tune.size());
        return std::nullopt;
    }
    GifWalk walk;
    if (!WalkGif(gif, walk) || walk.Length != gif.size()) {
        error = walk.Length ? "bytes behind the picture's trailer" : "the picture is not a whole GIF";
        return std::nullopt;
    }
    std::vector<uint8_t> out = PictureWithoutTune(gif);
    if (!tune.empty()) {
        const auto block = TuneExtension(tune);
        // The walk above ended exactly at the last byte, so that byte is the trailer, and taking
        // tunes out does not move it from the end.
        out.insert(out.end() - 1, block.begin(), block.end());  // in front of the trailer
    }
    return out;
}

std::vector<uint8_t> PictureWithoutTune(Bytes gif) {
    std::vector<uint8_t> out(gif.begin(), gif.end());
    // Every tune block, from the last one on, so the places found stay put.
    for (;;) {
        GifWalk walk;
        // A GIF that is not whole comes back as an unchanged copy. Otherwise each round removes
        // one tune, so the loop ends.
        if (!WalkGif(out, walk) || walk.Tunes == 0) return out;
        // Only the first is reported: take it, and look again.
        out.erase(out.begin() + ptrdiff_t(walk.TuneAt), out.begin() + ptrdiff_t(walk.TuneEnd));
    }
}

std::optional<std::vector<uint8_t>> PutTune(Bytes file, Bytes tune, std::string& error) {
    auto layout = ReadLayout(file, error);
    if (!layout) return std::nullopt;
    auto gif = PictureWithTune(file.subspan(layout->picture_offset), tune, error);
    if (!gif) return std::nullopt;
    // The slot needs no new patch: the picture is the last part of the file, so a change in its
    // length moves neither offset.
    std::vector<uint8_t> out(file.begin(), file.begin() + ptrdiff_t(layout->picture_offset));
    out.insert(out.end(), gif->begin(), gif->end());
    return out;
}

std::vector<uint8_t> ReadTune(Bytes file, const Layout& layout) {
    // The layout must have been read from this same file; the size test turns away one whose tune
    // would reach behind the end.
    if (!layout.has_tune() || layout.tune_offset + layout.tune_length > file.size()) return {};
    return JoinSubBlocks(file, layout.tune_offset + kTuneHeaderBytes, layout.tune_bytes);
}

std::vector<uint8_t> PictureTune(Bytes gif) {
    GifWalk walk;
    // With several tunes the first is returned, where ReadLayout refuses the file.
    if (!WalkGif(gif, walk) || walk.Tunes == 0 || walk.TuneBytes > kTuneMaxBytes) return {};
    return JoinSubBlocks(gif, walk.TuneAt + kTuneHeaderBytes, walk.TuneBytes);
}

}  // namespace container

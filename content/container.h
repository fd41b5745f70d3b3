// The program file as a container, seen from the build, the packer and the
// hosts: find the offset slot in a program image, read a container's
// layout, store and read the scroll text block, put a container together.
// All in memory (the constants: intro/container_format.h).
//
// Layout: the program image (with its slot patched), directly the stored
// text block, directly one GIF picture from its signature to its trailer.
// Nothing marks the blocks; the slot in the image holds their offsets. A
// tune (a tracker module, at most kTuneMaxBytes) may travel inside the
// GIF, in an extension block behind the image and in front of the trailer,
// where every reader of the picture or of the layout steps over it: the
// show never reads it, the hosts play it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace container {

using Bytes = std::span<const uint8_t>;

// The offset slot of a program image, as found in its bytes.
struct Slot {
    size_t position = 0;          // where the slot starts in the image
    int32_t text_offset = 0;      // 0 while unpatched
    int32_t picture_offset = 0;   // 0 while unpatched
    int32_t text_length = 0;      // the length of the block this image reads
    int32_t text_lead = 0;
    uint8_t scramble_shift = 0;
    bool patched() const { return text_offset != 0 || picture_offset != 0; }
};

// The slot of a program image or container. Fails when the marker is not
// there, or is there more than once, or the slot's numbers make no sense.
std::optional<Slot> FindSlot(Bytes image, std::string& error);

// Writes the two offsets into the image's slot (in place; the length stays).
void PatchSlot(std::vector<uint8_t>& image, const Slot& slot, int32_t text_offset, int32_t picture_offset);

// The length of the GIF at the start of `bytes`, up to and including its
// trailer, from walking its blocks; nullopt when it is cut short or is not
// a GIF.
std::optional<size_t> GifLength(Bytes bytes);

// Where everything lies in a container.
struct Layout {
    Slot slot;
    size_t image_length = 0;    // = text offset
    size_t text_offset = 0;
    size_t text_length = 0;
    size_t picture_offset = 0;  // = text offset + text length
    size_t picture_length = 0;  // to the end of the file, the tune included
    // The tune's extension block inside the picture, in file offsets
    // (tune_length 0: no tune), and the module's bytes it holds.
    size_t tune_offset = 0;
    size_t tune_length = 0;
    size_t tune_bytes = 0;
    bool has_tune() const { return tune_length != 0; }
};

// Reads a container's layout and checks it: the slot patched, the image
// ending where the text block begins, the picture directly behind the text
// block, a whole GIF there and nothing behind its trailer; a tune in it at
// most once, of 1 to kTuneMaxBytes bytes.
std::optional<Layout> ReadLayout(Bytes file, std::string& error);

// The stored block for a text of code page 437 characters: padded with
// blanks to the slot's text length, every byte lowered by its scramble
// shift (modulo 256). Fails when the text has more than text length - 1
// characters (the block's last byte is never read by the show).
std::optional<std::vector<uint8_t>> StoreText(std::string_view cp437, const Slot& slot, std::string& error);
// The characters the show reads from a stored block: the first text
// length - 1 bytes with the shift added back.
std::string ReadText(Bytes block, const Slot& slot);

// A new container: the program image (a plain linked image, or the image
// part of a container) with its slot patched to the new offsets, the stored
// text block (exactly the slot's text length) and the GIF (a whole GIF,
// nothing behind its trailer), and the tune put into the GIF when `tune` is
// not empty (as PictureWithTune does).
std::optional<std::vector<uint8_t>> build(Bytes image, Bytes text_block, Bytes gif, std::string& error,
                                          Bytes tune = {});

// ---- A tune with the intro ----
// The packer and the maker put one in with build(), PutTune or
// PictureWithTune; the hosts take it out with ReadTune or PictureTune, and
// can serve the stand-in PC the picture without it (PictureWithoutTune).
// None of these looks inside the module: whether it plays is the player's
// to say.

// A container with `tune` (1 to kTuneMaxBytes bytes) in its picture, in
// place of a tune it had; an empty `tune` takes the tune out. Fails when
// ReadLayout refuses the container or the tune is too large.
std::optional<std::vector<uint8_t>> PutTune(Bytes file, Bytes tune, std::string& error);

// The GIF (a whole one, nothing behind its trailer) with `tune` in it
// behind its image, in place of a tune it had; an empty `tune` takes it
// out. Fails when the GIF is not whole or the tune is too large.
std::optional<std::vector<uint8_t>> PictureWithTune(Bytes gif, Bytes tune, std::string& error);

// The GIF without its tune (the bytes the show's reader sees are the same).
std::vector<uint8_t> PictureWithoutTune(Bytes gif);

// The tune's bytes of a container whose layout ReadLayout read; empty when
// it carries none.
std::vector<uint8_t> ReadTune(Bytes file, const Layout& layout);

// The tune's bytes of a picture as a page or a link carries it (the GIF
// behind the text block); empty when it carries none, or when the GIF is
// not whole or its tune more than kTuneMaxBytes.
std::vector<uint8_t> PictureTune(Bytes gif);

}  // namespace container

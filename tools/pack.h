// The content side of zorvex-pack: a user's text and picture made into the
// blocks the show reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A text file read as UTF-8 and turned into `characters` code page 437
// characters, padded with blanks. A byte order mark at the start and one
// line end at the very end (LF, CR LF or CR) are dropped; every other line
// end counts as one blank, since the show has one line. On failure the
// result is false and `error` names the character that has no code page 437
// form (with its line and column), the bytes that are not UTF-8, or how
// many characters the text has beyond `characters`.
bool TextToCp437(const std::string& utf8, int characters, std::string& cp437, std::string& error);

struct PreparedPicture {
    std::vector<uint8_t> gif;  // in the reader's layout
    bool converted = false;    // false: the file was used as it is
    std::string format;        // "PNG", "JPEG", ... as the file's signature says
    int orientation = 1;       // the orientation tag that turned it upright
    int source_width = 0, source_height = 0;  // upright
    int colors = 0;            // entries the picture's pixels use
};

// A picture file made ready for the container. A GIF already in the
// reader's layout is used as it is (once it decodes; anything behind its
// trailer is left out); any other picture ReadPicture reads (PNG, JPEG,
// GIF, WebP, TIFF) is fitted into the picture (see FitPicture), quantised into
// the entries the show leaves to the picture and written in the reader's
// layout. On failure `error` is one line that names the format found and
// what is wrong.
bool PreparePicture(const std::vector<uint8_t>& file, PreparedPicture& out, std::string& error);

// Fits an RGBA image into 320x200 RGB, keeping its shape as the picture is
// shown (320x200 fill a 4:3 screen, so its pixels are 1.2 times as high as
// wide), centred and letterboxed in black; transparent parts show black.
// An image of exactly 320x200 is taken pixel for pixel. An image without
// pixels (a side of 0) gives an empty vector.
std::vector<uint8_t> FitPicture(const uint8_t* rgba, int width, int height);

// Quantises 320x200 RGB into a palette whose entries 192..223 keep the text
// gradient: the picture gets entry 0 (black) and entries 1..191 and
// 224..255. Returns the GIF, or an empty vector with `error`.
std::vector<uint8_t> QuantiseToReaderGif(const std::vector<uint8_t>& rgb, int& colors, std::string& error);

// True for the palette entries a converted picture may use.
inline bool IsPictureEntry(int index) { return index < 192 || index > 223; }

}  // namespace tools

// GIF pictures for tests, tools and benchmarks, made and decoded with
// giflib, plus a small LZW writer of our own for streams giflib never writes
// (no leading clear code, a full table that is not cleared, hand-picked
// codes). Nothing here is linked into the program.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gifgen {

enum class Content { Noise, Smooth, Stripes };

// The picture to make: the logical screen, one image and its colour table.
struct Picture {
    int screen_width = 320;
    int screen_height = 200;
    int left = 0;
    int top = 0;
    int width = 320;
    int height = 200;
    int bits = 8;               // colour bits, 1 to 8
    int color_resolution = 2;   // written to the screen descriptor flags
    bool interlaced = false;
    Content content = Content::Smooth;
    uint32_t seed = 1;
};

// The colour table of 2^bits entries (red, green, blue, 8 bits each),
// different in every entry; entry 0 is not black, so its forcing shows.
std::vector<uint8_t> make_colors(int bits, uint32_t seed);
// The image's pixels, width x height, row by row, values below 2^bits.
std::vector<uint8_t> make_pixels(const Picture& p);

// A GIF file by giflib: GIF87a header, global table, directly the image
// descriptor and its data, then the trailer.
std::vector<uint8_t> encode(const Picture& p, const std::vector<uint8_t>& pixels,
                            const std::vector<uint8_t>& colors);
std::vector<uint8_t> encode(const Picture& p);

// The provisional picture of the build: 320 x 200, 256 colours, entries 192
// to 223 a gradient for the scroll text and the stars.
std::vector<uint8_t> provisional_picture();

// LZW streams of our own: the image data from the minimum code size byte
// to the block terminator.
struct LzwOptions {
    bool leading_clear = true;   // begin with a clear code
    bool clear_when_full = true; // false: go on with a full table (deferred clear)
    int block_size = 255;        // data bytes per sub-block
};
std::vector<uint8_t> lzw_encode(const std::vector<uint8_t>& pixels, int min_code_size,
                                const LzwOptions& options = {});

// Codes as given, each with the width a decoder reads it at: the width
// grows as the decoder's table does (clear and end codes add no entry, the
// first code after the start or a clear adds none either).
std::vector<uint8_t> pack_codes(const std::vector<int>& codes, int min_code_size, int block_size = 255);

// A GIF file put together from its parts: header (version "87a" or "89a"),
// the table (none when empty; flags as given), optional bytes before the
// descriptor, the descriptor, the image data, the trailer.
struct Parts {
    std::string version = "87a";
    int screen_width = 320;
    int screen_height = 200;
    uint8_t screen_flags = 0x97;
    std::vector<uint8_t> colors;        // 3 x entries bytes
    std::vector<uint8_t> before_image;  // e.g. an extension block
    int left = 0, top = 0, width = 320, height = 200;
    uint8_t image_flags = 0x07;
    std::vector<uint8_t> image_data;
    bool trailer = true;
};
std::vector<uint8_t> assemble(const Parts& parts);

// giflib's reading of a GIF file.
struct Decoded {
    int bits = 0;                 // colour bits of the global table
    std::vector<uint8_t> colors;  // the global table, 3 x 2^bits bytes
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> raster;  // width x height in row order
};
std::optional<Decoded> decode(const std::vector<uint8_t>& file, std::string* error = nullptr);

// The page the decoded image gives when every pixel goes to (left + column,
// top + row) and those off the page are dropped; all else 0.
std::vector<uint8_t> placed_page(const Decoded& d);
// The palette the show loads from the table: entry 0 black, entry i the
// table's value div 4, entries the table lacks black (768 bytes).
std::vector<uint8_t> shown_palette(const Decoded& d);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> read_file(const std::string& path);

}  // namespace gifgen

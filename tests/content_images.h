// Pictures for the content tests, made by each format's own library
// (libpng, libjpeg, giflib, libwebp): a photo-like image, files of every
// variant the packer reads, and decoding with giflib and libpng.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace content_test {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A picture of a few hundred colours, like a photo: smooth light, a disc,
// grain. RGBA, row by row.
std::vector<uint8_t> Photo(int width, int height);
std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
// Four quadrants, red top left, green top right, blue bottom left, white
// bottom right: no turn or mirror leaves it as it is.
std::vector<uint8_t> Quadrants(int width, int height);
inline constexpr uint8_t kQuadrant[4][3] = {{230, 30, 30}, {30, 200, 40}, {40, 50, 220}, {240, 240, 240}};

// PNG through libpng. `rows` holds the packed rows of the colour type and
// depth given; `palette` (RGB) and `trns` where the type needs them.
struct PngSpec {
    int width = 0, height = 0;
    int colour_type = 6;  // PNG_COLOR_TYPE_*
    int depth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> trns;
};
std::vector<uint8_t> WritePng(const PngSpec& spec);
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, int width, int height);
// A decompression bomb: side x side one-bit grey pixels, all zero, which
// compress to almost nothing (16384 x 16384 make a file of a few tens of kB).
std::vector<uint8_t> PngBomb(int side);

// JPEG through libjpeg: RGB in, stored as YCbCr (or the space given);
// `exif_orientation` > 0 adds an APP1 marker with that orientation, in
// Motorola byte order when `big_endian`.
struct JpegSpec {
    bool progressive = false;
    int quality = 95;
    int exif_orientation = 0;
    bool big_endian = false;
    // A progressive scan script of every AC coefficient of every component
    // on its own, each refined bit by bit: 2080 scans (where an encoder
    // writes about ten).
    bool every_scan = false;
};
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgba, int width, int height, const JpegSpec& spec = {});
std::vector<uint8_t> EncodeGreyJpeg(const std::vector<uint8_t>& grey, int width, int height);
// Adobe CMYK (inverted, as Photoshop writes it), stored as CMYK or YCCK.
std::vector<uint8_t> EncodeCmykJpeg(const std::vector<uint8_t>& rgba, int width, int height, bool ycck);
// Two components of no known colour space.
std::vector<uint8_t> EncodeTwoComponentJpeg(int width, int height);
// The picture decoded by libjpeg as RGBA (no orientation applied).
std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t>& jpeg, int& width, int& height);

// GIF through giflib. Each frame: its place on the screen, its indices into
// the global table, and the transparent index (-1 for none).
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;
    int transparent = -1;
    bool interlaced = false;
};
std::vector<uint8_t> WriteGif(int screen_w, int screen_h, const std::vector<uint8_t>& palette_rgb,
                              const std::vector<GifFrame>& frames, bool gif89 = true);
// A GIF89a by giflib: a 120x90 screen holding a 100x60 image at 10,15,
// interlaced, with a local table, a comment and a transparent colour; the
// image has red, green and blue thirds from left to right.
std::vector<uint8_t> GifWithExtensions();

// WebP through libwebp: lossy, lossless, and an animation of the frames
// given (each full-canvas RGBA).
std::vector<uint8_t> EncodeWebp(const std::vector<uint8_t>& rgba, int width, int height, bool lossless);
std::vector<uint8_t> EncodeAnimatedWebp(const std::vector<std::vector<uint8_t>>& frames, int width, int height);

// TIFF through libtiff. `samples` 1 (grey), 3 (RGB) or 4 (RGBA,
// unassociated alpha) of 8 bits, from RGBA; or 3 with a palette (the
// pixels' first byte as the index, `palette` RGB).
struct TiffSpec {
    int samples = 3;
    int compression = 1;  // COMPRESSION_*
    int orientation = 0;  // 0: no tag
    int tile = 0;         // tiles of this size, 0: strips
    bool palette = false;
    std::vector<uint8_t> colours = {};  // the palette, RGB
};
std::vector<uint8_t> WriteTiff(const std::vector<uint8_t>& rgba, int width, int height, const TiffSpec& spec);
// A TIFF page of 5 samples of 16 bits (CMYK and alpha), which libtiff's RGBA
// interface does not read.
std::vector<uint8_t> WriteCmykAlpha16Tiff(int width, int height);

// A GIF decoded by giflib: its first image's indices and its global table.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> table;  // 8-bit red, green, blue
};
bool DecodeWithGiflib(const std::vector<uint8_t>& bytes, Decoded& out);

// A PNG (the show's frame dumps) decoded by libpng as RGB.
std::vector<uint8_t> DecodePngRgb(const std::vector<uint8_t>& png, int& width, int& height);

}  // namespace content_test

// The page's icon, and the picture as the show decodes it, which the desktop
// icons are drawn from too.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace content {

// A GIF as the show decodes it: the show's own picture loader, run on a
// stand-in PC of its own (reset on every call, so never while a show runs
// in the same process), draws the image onto a page of 320x200, and the
// logical screen's part of it (at most 320x200) comes out with the colours
// of the global table as the file holds them. False when the loader
// refuses the header or the descriptor, or no pixel was placed.
struct GifPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // entries, row by row
    std::array<uint8_t, 768> palette{};
};
bool DecodeGif(std::span<const uint8_t> gif, GifPixels& out);

// The middle of a picture as side x side RGB pixels: its square part as
// the 4:3 screen shows it, each pixel the mean of the picture's pixels
// under it (the nearest one where side is more than the picture's height).
std::vector<uint8_t> MiddleSquareRgb(const GifPixels& picture, int side);

// A 16x16 icon (ICO with one 24-bit image) of the middle of a picture in
// the show's layout, its square part as the 4:3 screen shows it, each
// pixel the mean of the picture's pixels under it; empty when the GIF does
// not decode. IconOf: the same of a picture decoded already.
std::vector<uint8_t> PictureIcon(std::span<const uint8_t> gif);
std::vector<uint8_t> IconOf(const GifPixels& picture);

}  // namespace content

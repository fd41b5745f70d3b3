// Writing and checking GIF pictures in the one layout the program's reader
// takes: "GIF87a", a 320x200 logical screen with flags 97h (a global table of
// 256 entries), then directly one image descriptor at 0,0 of 320x200, not
// interlaced, no local table, no extensions.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace content {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;

// 256 entries of 8-bit red, green, blue.
using Rgb8Palette = std::array<uint8_t, 768>;

// The show draws its scroll text in entries 192, 196, ... 220 (top row to
// bottom row) and its stars in 216, 208 and 196. Our pictures give entries
// 192..223 one gradient, pale yellow over gold, orange and pink to violet,
// laid out by these stops (position 0 to 1, red, green, blue at 8 bits).
constexpr int kTextGradientFirst = 192;
constexpr int kTextGradientEntries = 32;
struct GradientStop {
    double at, r, g, b;
};
constexpr GradientStop kTextGradientStops[] = {{0, 255, 250, 196},   {0.26, 255, 212, 64}, {0.52, 255, 132, 48},
                                               {0.78, 255, 58, 142}, {1, 196, 60, 232}};

// A colour value as the GIF stores it for the show: the nearest 6-bit DAC
// value v written as 4v + v/16, so that the show's v div 4 gives v back.
uint8_t StoredLevel(double value);

// Writes the gradient into entries 192..223 of `palette`.
void PutTextGradient(Rgb8Palette& palette);

// Encodes 320x200 palette indices, row by row. Returns an empty vector
// (with `error`) when the pixels are not 320x200.
std::vector<uint8_t> EncodeReaderGif(const std::vector<uint8_t>& pixels, const Rgb8Palette& palette,
                                     std::string& error);

// True when `gif` starts in a layout the reader takes as it is: the one above,
// where version 89a and any colour resolution or sort flag are accepted too
// (the reader does not look at them). On false `why` says what differs.
bool IsReaderLayout(const std::vector<uint8_t>& gif, std::string& why);

// The colour count of the global table (2 to 256), 0 when there is none or
// the bytes are not a GIF.
int GlobalColorCount(const std::vector<uint8_t>& gif);

}  // namespace content

// The BIOS default colours, as data.
#include <array>

#include "platform/vga.h"

namespace pc {
namespace {

// Mode 13h: 16 CGA colours, 16 greys, then nine groups of 24 hues (three
// intensities, three saturations each), then 8 black entries. A group is
// given by its five levels; the hues walk blue, magenta, red, yellow, green,
// cyan and back toward blue.
constexpr uint8_t kCga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};
constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
constexpr uint8_t kGroupLevels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
};
// Level index of red, green and blue for each of the 24 hues.
constexpr uint8_t kHueSteps[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

constexpr std::array<uint8_t, 768> make_mode13() {
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[i * 3 + c] = kCga[i][c];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[(16 + i) * 3 + c] = kGreys[i];
    for (int g = 0; g < 9; ++g)
        for (int h = 0; h < 24; ++h)
            for (int c = 0; c < 3; ++c) p[(32 + g * 24 + h) * 3 + c] = kGroupLevels[g][kHueSteps[h][c]];
    return p;  // 248 to 255 stay black
}

// Text mode: the 64 EGA colours; entry i has the bits rgbRGB, the lower
// case bits worth 15h and the upper case bits 2Ah.
constexpr std::array<uint8_t, 768> make_text() {
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 64; ++i) {
        p[i * 3 + 0] = uint8_t(((i >> 2) & 1) * 0x2A + ((i >> 5) & 1) * 0x15);
        p[i * 3 + 1] = uint8_t(((i >> 1) & 1) * 0x2A + ((i >> 4) & 1) * 0x15);
        p[i * 3 + 2] = uint8_t((i & 1) * 0x2A + ((i >> 3) & 1) * 0x15);
    }
    return p;
}

}  // namespace

extern const std::array<uint8_t, 768> kMode13DefaultPalette = make_mode13();
extern const std::array<uint8_t, 768> kTextDefaultPalette = make_text();

// Colour 6 is brown: the attribute controller points it at entry 14h.
const uint8_t kTextColorDacIndex[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace pc

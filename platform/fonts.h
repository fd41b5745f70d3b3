// Fonts built into the stand-in PC, converted at build time from the PC
// font package: the video BIOS's 8x8 ROM font and the 9x16 font of VGA text
// mode, both in code page 437 order, bit 7 the leftmost pixel.
#pragma once
#include <array>
#include <cstdint>

namespace pc {

extern const std::array<uint8_t, 256 * 8> kRomFont8x8;
// 16 rows per glyph, 8 pixel columns; VGA text mode adds the ninth column.
extern const std::array<uint8_t, 256 * 16> kVgaFont8x16;

}  // namespace pc

#include "graphics/font.h"

#include "graphics/pixels.h"
#include "platform/bios.h"
#include "platform/memory.h"

namespace {
constexpr uint8_t kFont8x8 = 0x03;  // the font number of the BIOS's 8x8 font
constexpr uint8_t kFirstRowColor = 192;
constexpr uint8_t kRowColorStep = 4;
}  // namespace

uint8_t GlyphTable[256][8] = {};

void LoadRomFont() {
    uint16_t segment = 0, offset = 0;
    pc::bios_font_info(kFont8x8, &segment, &offset);
    // The font is 256 glyphs of 8 bytes, code 0 first; the offset wraps
    // round within its segment.
    for (int k = 1; k < 256; ++k)
        for (int r = 0; r < 8; ++r) GlyphTable[k][r] = pc::peek(segment, uint16_t(offset + 8 * k + r));
}

void DrawGlyph(int16_t x, int16_t y, uint8_t code, int16_t width) {
    const int lowest = width >= 8 ? 0 : 8 - width;  // the last bit position drawn
    for (int r = 0; r < 8; ++r) {
        const uint8_t row = GlyphTable[code][r];
        for (int b = 7; b >= lowest; --b) {
            if (!(row >> b & 1)) continue;
            SetColor(uint8_t(kFirstRowColor + kRowColorStep * r));
            PutPixel(int16_t(x + 8 - b), int16_t(y + r));
        }
    }
}

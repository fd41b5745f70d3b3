// The BIOS 8x8 font and the glyph drawing of the scroll text.
#pragma once
#include <cstdint>

// 256 glyphs of 8 rows, row 0 at the top; in a row bit 7 is the leftmost
// pixel. Glyph 0 is never loaded and stays blank.
extern uint8_t GlyphTable[256][8];

// Copies glyphs 1 to 255 from the video BIOS's 8x8 font.
void LoadRomFont();

// Draws the leftmost `width` columns of the glyph of `code` onto the
// DrawPage with its cell at columns x + 1 to x + 8 and rows y to y + 7; row r
// inked in colour 192 + 4 r, clear bits left as they are. No clipping beyond
// what PutPixel does; widths above 8 draw as 8.
void DrawGlyph(int16_t x, int16_t y, uint8_t code, int16_t width);

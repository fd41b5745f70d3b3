// Pixel and line primitives on the DrawPage.
#pragma once
#include <cstdint>

#include "graphics/pages.h"

extern uint8_t CurrentColor;

void SetColor(uint8_t color);
uint8_t GetPixel(int16_t x, int16_t y);
void HLine(int16_t x1, int16_t x2, int16_t y);
void VLine(int16_t y1, int16_t y2, int16_t x);
void ClearPage(uint8_t color);

// The byte offset of (x, y) on a page, in the 16-bit arithmetic of the
// address: a run past column 319 goes on at column 0 of the next row.
inline uint16_t PixelOffset(int16_t x, int16_t y) { return uint16_t(uint16_t(y) * 320u + uint16_t(x)); }

// Offsets of 64000 or more lie outside the page and are not written.
inline void PutPixel(int16_t x, int16_t y) {
    const uint16_t offset = PixelOffset(x, y);
    if (offset < PageBytes) DrawPage[offset] = CurrentColor;
}

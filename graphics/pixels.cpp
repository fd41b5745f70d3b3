/*
 * Reads pixels from and draws lines on the page DrawPage points to, lines in CurrentColor. Each
 * offset wraps at 16 bits and is tested against 64000 before use.
 */
#include "graphics/pixels.h"

#include <cstring>

uint8_t CurrentColor = 0;

void SetColor(uint8_t color) { CurrentColor = color; }

uint8_t GetPixel(int16_t x, int16_t y) {
    const uint16_t offset = PixelOffset(x, y);
    return offset < PageBytes ? DrawPage[offset] : 0;
}

void HLine(int16_t x1, int16_t x2, int16_t y) {
    // With x2 left of x1 the count is zero or less and nothing is drawn; VLine still draws one
    // pixel.
    const int count = int(x2) - int(x1) + 1;
    uint16_t offset = PixelOffset(x1, y);
    for (int i = 0; i < count; ++i, ++offset)
        if (offset < PageBytes) DrawPage[offset] = CurrentColor;
}

void VLine(int16_t y1, int16_t y2, int16_t x) {
    // The first pixel is written before the count is tested.
    int count = int(y2) - int(y1) + 1;
    uint16_t offset = PixelOffset(x, y1);
    do {
        if (offset < PageBytes) DrawPage[offset] = CurrentColor;
        offset = uint16_t(offset + 320);
    } while (--count > 0);
}

void ClearPage(uint8_t color) { std::memset(DrawPage, color, PageBytes); }

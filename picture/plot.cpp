#include "picture/plot.h"

#include <cstring>

int16_t CursorX = 0;
int16_t CursorY = 0;
uint8_t Pass = 0;

namespace {

// The cursor moves down by `rows`; it stops at the lowest row a 16-bit
// coordinate has, so surplus pixels of a damaged stream never come round
// to the top of the page again.
int16_t RowsDown(int16_t y, int rows) {
    const int moved = y + rows;
    return int16_t(moved > INT16_MAX ? INT16_MAX : moved);
}

}  // namespace

void ResetPixelCursor(const GifImage& Image) {
    CursorX = Image.Left;
    CursorY = Image.Top;
    Pass = 0;
}

void EndPixelRow(const GifImage& Image) {
    CursorX = Image.Left;
    if (!Image.Interlaced) {
        CursorY = RowsDown(CursorY, 1);
        return;
    }
    // The four passes: first row and step, counted from the image's top row.
    static constexpr int16_t kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    const int16_t end = int16_t(Image.Top + Image.Height);
    CursorY = RowsDown(CursorY, kPassStep[Pass & 3]);
    // A finished pass hands over to the next pass that has rows (an image of
    // 2 to 4 rows has none in pass 1); pass 3 goes on without an end.
    while (Pass < 3 && CursorY >= end) {
        ++Pass;
        CursorY = int16_t(Image.Top + kPassStart[Pass]);
    }
}

namespace {

// Draws `count` pixels along the cursor's row (no more than the row has
// left) and moves the cursor past them, without completing the row.
void PlotRowPart(const GifImage& Image, const uint8_t* Colours, uint32_t count) {
    // Columns and rows in unbounded arithmetic: a column past 32767 would
    // wrap to a negative one, off the page either way.
    const int x = CursorX;
    const int y = CursorY;
    if (Image.Width > 0 && y >= 0 && y < PageHeight) {
        const int from = x < 0 ? 0 : x;
        const int to = x + int(count) > PageWidth ? PageWidth : x + int(count);
        if (from < to) std::memcpy(DrawPage + y * PageWidth + from, Colours + (from - x), size_t(to - from));
    }
    CursorX = int16_t(x + int(count));
    CurrentColor = Colours[count - 1];  // SetColor of the last pixel
}

}  // namespace

void PlotPixels(const GifImage& Image, const uint8_t* Colours, uint32_t count) {
    while (count > 0) {
        const uint32_t left = PixelsLeftInRow(Image);
        const uint32_t run = count < left ? count : left;
        PlotRowPart(Image, Colours, run);
        Colours += run;
        count -= run;
        if (run == left) EndPixelRow(Image);
    }
}

#include "picture/plot.h"

#include "picture/lzw.h"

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
    BitPos = 0;
    ReadPos = 0;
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

// Pixel placement: the decoder's pixels, in the order the GIF data store
// them, go to their places on the DrawPage, row by row or in the four
// interlace passes.
#pragma once
#include <cstdint>

#include "graphics/pixels.h"
#include "picture/gif.h"

extern int16_t CursorX;  // the column of the next pixel on the page
extern int16_t CursorY;  // the row of the next pixel on the page
extern uint8_t Pass;     // the interlace pass, 0 to 3; 0 for a plain image

// Puts the cursor at the image's top-left corner, pass 0, and zeroes the
// decoder's read counters (ReadPos, BitPos).
void ResetPixelCursor(const GifImage& Image);

// Moves the cursor to the start of the next row in GIF row order: the next
// row, or for an interlaced image the next row of the pass, going on to the
// next pass (passes without rows are skipped) when the pass is done.
void EndPixelRow(const GifImage& Image);

// Draws one pixel at the cursor and moves the cursor on. Pixels that fall
// outside the page, and all pixels of an image with no width, are dropped.
inline void PlotNextPixel(const GifImage& Image, uint8_t Colour) {
    CurrentColor = Colour;  // SetColor(Colour)
    if (Image.Width > 0 && uint16_t(CursorX) < PageWidth && uint16_t(CursorY) < PageHeight)
        PutPixel(CursorX, CursorY);
    CursorX = int16_t(CursorX + 1);
    if (CursorX == int16_t(Image.Left + Image.Width)) EndPixelRow(Image);
}

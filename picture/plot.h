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

// Puts the cursor at the image's top-left corner, pass 0.
void ResetPixelCursor(const GifImage& Image);

// Moves the cursor to the start of the next row in GIF row order: the next
// row, or for an interlaced image the next row of the pass, going on to the
// next pass (passes without rows are skipped) when the pass is done.
void EndPixelRow(const GifImage& Image);

// How many pixels the cursor can take before its row is complete: 1 to
// 65536 (a width of 0 or less completes a row only when the 16-bit column
// comes round to Left + Width).
inline uint32_t PixelsLeftInRow(const GifImage& Image) {
    const uint16_t left = uint16_t(int16_t(Image.Left + Image.Width) - CursorX);
    return left != 0 ? left : 65536u;
}

// Draws `count` pixels, in order, at the cursor and moves the cursor on
// through the rows: what as many calls of PlotNextPixel do, with each row's
// part copied onto the page at once.
void PlotPixels(const GifImage& Image, const uint8_t* Colours, uint32_t count);

// Draws one pixel at the cursor and moves the cursor on. Pixels that fall
// outside the page, and all pixels of an image with no width, are dropped.
inline void PlotNextPixel(const GifImage& Image, uint8_t Colour) {
    CurrentColor = Colour;  // SetColor(Colour), inlined
    if (Image.Width > 0 && uint16_t(CursorX) < PageWidth && uint16_t(CursorY) < PageHeight)
        PutPixel(CursorX, CursorY);
    CursorX = int16_t(CursorX + 1);
    if (CursorX == int16_t(Image.Left + Image.Width)) EndPixelRow(Image);
}

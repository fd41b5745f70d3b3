// Rectangle copies and image blocks of the 320x200 mode with 256 colours.
//
// Every transfer moves 16-bit words: a rectangle of corners (x1, y1) and
// (x2, y2), both included, moves (x2 - x1 + 1) div 2 words a row, so an odd
// width leaves its last column behind. Rows are handled from the top, words
// from left to right, each row 320 bytes after the one above; offsets are
// x + 320 * y in 16-bit arithmetic. Only GetBlock, PutBlock and SwapRect
// clamp rows; nothing clips x.
//
// Calls that break the callers' limits (rectangles reaching out of the page,
// a row count of zero or less, blocks that are too small) never touch memory
// outside the page or the block: a word is moved only when both of its
// bytes lie inside the 64000 bytes of the page (and of the block).
#pragma once
#include <cstdint>

#include "graphics/pages.h"

// An image block: a 5-byte header (words per row, little-endian; rows,
// little-endian; one reserved byte) and then the rows of pixels.
constexpr int ImageBlockHeader = 5;

// Allocates an image block of `bytes` bytes from the heap (the run-time
// error 203 at `place` when it cannot be had) and records its size, so that
// GetBlock and PutBlock keep inside it. The contents are not cleared.
uint8_t* NewImageBlock(uint32_t bytes, uint32_t place);
// Records the size of a block that lives elsewhere (a buffer of the caller).
void RegisterImageBlock(uint8_t* block, uint32_t bytes);
// The recorded size of a block, 0 when it was never recorded.
uint32_t ImageBlockSize(const uint8_t* block);

// The rectangle from the BackPage to the same place on the VgaPage.
void ShowRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The rectangle from the VgaPage to the same place on the BackPage.
void SaveRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Exchanges the rectangle between the two pages; rows clamped to 0..199.
void SwapRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The rectangle of the DrawPage into the block, with its words per row and
// rows in the header; rows clamped to 0..199. A block never recorded with
// NewImageBlock or RegisterImageBlock is left alone; one too small for the
// rectangle takes as many whole rows as fit, and its header says so.
void GetBlock(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* block);
// The block onto the DrawPage with its top-left pixel at (x, y); a negative
// y counts as 0 and rows below row 199 are cut off. Only the rows the block
// really holds are read.
void PutBlock(int16_t x, int16_t y, const uint8_t* block);

// The rectangle of `source` onto `destination` with its top-left pixel at
// (tx, ty). No clamping.
void CopyBand(const uint8_t* source, uint8_t* destination, int16_t x1, int16_t y1, int16_t x2,
              int16_t y2, int16_t tx, int16_t ty);
// As CopyBand, upside down: source row y1 lands on row ty + (y2 - y1),
// source row y2 on row ty.
void CopyBandMirrored(const uint8_t* source, uint8_t* destination, int16_t x1, int16_t y1,
                      int16_t x2, int16_t y2, int16_t tx, int16_t ty);

// The LZW decoder: unpacks the image data of the GIF picture into pixels,
// handed one by one to PlotNextPixel.
#pragma once
#include <cstdint>

#include "picture/gif.h"
#include "platform/dos_file.h"

// The size of each of the two heap buffers and of each bulk read.
constexpr uint16_t GifBufferSize = 64000;

// Decodes the image data from the file's current position (the byte behind
// the image descriptor) onto the DrawPage. True when the data are done (the
// end code, or the end of the data held), false when Escape stopped it; then
// the display is in text mode. Too little memory for its two buffers ends
// the program with a message and exit code 0.
bool DecodeGifImage(pc::DosFile& File, const GifScreen& Screen, const GifImage& Image);

// The picture display procedure: the one entry point of the picture loader.
#pragma once
#include <cstdint>
#include <string>

#include "picture/gif.h"
#include "platform/dos_file.h"

// What the last ShowPicture left: the file handle (closed again), the
// records as read, and how each step went. ShowPicture tells its caller
// nothing; tools and tests read these.
extern pc::DosFile PictureFile;
extern GifScreen PictureScreen;
extern GifImage PictureImage;
extern GifPalette PictureColors;
extern int16_t PictureOpenStatus;
extern int16_t PictureScreenStatus;
extern int16_t PictureImageStatus;
// The decoding: skipped (a status above was not 0), stopped by Escape, or done.
enum class PictureDecoding : uint8_t { Skipped, Stopped, Done };
extern PictureDecoding PictureDecoded;

// Reads the GIF picture at Offset of the file Name (by the naming rule of
// OpenResource), sets mode 13h, loads the picture's colours into
// WorkPalette and the DAC (colour 0 black) and decodes the picture onto the
// DrawPage. When the open, the header or the descriptor fails, only the
// decoding is left out.
void ShowPicture(const std::string& Name, int32_t Offset);

// The picture display procedure: the one entry point of the picture loader.
#pragma once
#include <cstdint>
#include <string>

#include "picture/gif.h"
#include "platform/dos_file.h"

// What the last ShowPicture left: the file handle (closed again) and the
// records as read. ShowPicture tells its caller nothing; tools and tests
// read these.
extern pc::DosFile PictureFile;
extern GifScreen PictureScreen;
extern GifImage PictureImage;
extern GifPalette PictureColors;

// The decoding: skipped (a status below was not 0), stopped by Escape, or done.
enum class PictureDecoding : uint8_t { Skipped, Stopped, Done };

// What happened to the last picture shown, in one value: how each step
// went, and whether the picture's data ended before its last row (of its
// last interlace pass) and where the pixel cursor stood then.
struct PictureOutcome {
    int16_t OpenStatus;    // OpenResource
    int16_t ScreenStatus;  // ReadGifScreen
    int16_t ImageStatus;   // ReadGifImage
    PictureDecoding Decoding;
    bool EndedEarly;  // done, but rows of an image with pixels are left
    int16_t EndColumn;
    int16_t EndRow;
    uint8_t EndPass;
};
extern PictureOutcome PictureShown;

// Reads the GIF picture at Offset of the file Name (by the naming rule of
// OpenResource), sets mode 13h, loads the picture's colours into
// WorkPalette and the DAC (colour 0 black) and decodes the picture onto the
// DrawPage. When the open, the header or the descriptor fails, only the
// decoding is left out.
void ShowPicture(const std::string& Name, int32_t Offset);

#include "picture/display.h"

#include "graphics/pages.h"
#include "graphics/palette.h"
#include "picture/lzw.h"
#include "picture/plot.h"
#include "picture/resource.h"

pc::DosFile PictureFile;
GifScreen PictureScreen = {};
GifImage PictureImage = {};
GifPalette PictureColors = {};
int16_t PictureOpenStatus = 0;
int16_t PictureScreenStatus = 0;
int16_t PictureImageStatus = 0;
PictureDecoding PictureDecoded = PictureDecoding::Skipped;

void ShowPicture(const std::string& Name, int32_t Offset) {
    const std::string name = Name;  // copied on entry
    PictureOpenStatus = OpenResource(PictureFile, name, Offset);
    PictureScreenStatus = ReadGifScreen(PictureFile, PictureScreen, PictureColors);
    PictureImageStatus = ReadGifImage(PictureFile, PictureImage);
    ResetPixelCursor(PictureImage);
    SetGraphicsMode();  // even when already set: display memory is cleared again
    for (int i = 1; i < 256; ++i)
        for (int c = 0; c < 3; ++c) WorkPalette.rgb[3 * i + c] = uint8_t(PictureColors.rgb[3 * i + c] >> 2);
    // The picture's own colour 0 is never used: pixels of value 0 show black.
    WorkPalette.rgb[0] = WorkPalette.rgb[1] = WorkPalette.rgb[2] = 0;
    WaitRetrace();
    SetPalette(WorkPalette, 0, 255);
    // Without a picture where the decoder would look, nothing is decoded.
    PictureDecoded = PictureDecoding::Skipped;
    if (PictureOpenStatus == 0 && PictureScreenStatus == 0 && PictureImageStatus == 0)
        PictureDecoded = DecodeGifImage(PictureFile, PictureScreen, PictureImage) ? PictureDecoding::Done
                                                                                   : PictureDecoding::Stopped;
    CloseResource(PictureFile);
}

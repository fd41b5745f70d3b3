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
PictureOutcome PictureShown = {};

namespace {

// Whether the pixel cursor has passed the image's last row, in the last
// interlace pass of an interlaced image.
bool CursorPassedLastRow(const GifImage& Image) {
    return CursorY >= Image.Top + Image.Height && (!Image.Interlaced || Pass == 3);
}

}  // namespace

void ShowPicture(const std::string& Name, int32_t Offset) {
    const std::string name = Name;  // copied on entry
    PictureOutcome outcome = {};
    outcome.OpenStatus = OpenResource(PictureFile, name, Offset);
    outcome.ScreenStatus = ReadGifScreen(PictureFile, PictureScreen, PictureColors);
    outcome.ImageStatus = ReadGifImage(PictureFile, PictureImage);
    ResetPixelCursor(PictureImage);
    SetGraphicsMode();  // even when already set: display memory is cleared again
    for (int i = 1; i < 256; ++i)
        for (int c = 0; c < 3; ++c) WorkPalette.rgb[3 * i + c] = uint8_t(PictureColors.rgb[3 * i + c] >> 2);
    // The picture's own colour 0 is never used: pixels of value 0 show black.
    WorkPalette.rgb[0] = WorkPalette.rgb[1] = WorkPalette.rgb[2] = 0;
    WaitRetrace();
    SetPalette(WorkPalette, 0, 255);
    // Without a picture where the decoder would look, nothing is decoded.
    outcome.Decoding = PictureDecoding::Skipped;
    if (outcome.OpenStatus == 0 && outcome.ScreenStatus == 0 && outcome.ImageStatus == 0)
        outcome.Decoding = DecodeGifImage(PictureFile, PictureScreen, PictureImage) ? PictureDecoding::Done
                                                                                     : PictureDecoding::Stopped;
    CloseResource(PictureFile);
    const GifImage& image = PictureImage;
    outcome.EndedEarly = outcome.Decoding == PictureDecoding::Done && image.Width > 0 && image.Height > 0 &&
                         !CursorPassedLastRow(image);
    outcome.EndColumn = CursorX;
    outcome.EndRow = CursorY;
    outcome.EndPass = Pass;
    PictureShown = outcome;
}

#include "intro/intro.h"

#include <algorithm>

#include "graphics/font.h"
#include "graphics/pages.h"
#include "graphics/palette.h"
#include "graphics/rects.h"
#include "intro/container.h"
#include "intro/scroller.h"
#include "intro/scrolltext.h"
#include "intro/stars.h"
#include "intro/wave.h"
#include "picture/display.h"
#include "platform/bios.h"
#include "platform/heap.h"
#include "platform/runtime.h"

namespace {
constexpr uint16_t kUnit = 0x0101;  // the place of this module's allocations
constexpr int16_t kWaveAmplitude = 30;
}  // namespace

int16_t ScrollerX = 0;
int16_t ScrollerY = 0;
int16_t ScrollerWidth = 0;
uint8_t* BandBlock = nullptr;
uint8_t* EraserBlock = nullptr;

void CloseTextScreen() {
    // The upper 13 rows move down toward the middle, the lower 12 move up.
    pc::bios_scroll_down(1, 0x00, 0, 0, 12, 79);
    pc::bios_scroll_up(1, 0x00, 13, 0, 24, 79);
}

void InitScroller() {
    BuildWaveTable(kWaveAmplitude);
    LoadRomFont();
    ScrollerX = 8;
    ScrollerY = 160;
    ScrollerWidth = 304;
    BandBlock = NewImageBlock(9605, PC_HERE(kUnit));
    EraserBlock = NewImageBlock(605, PC_HERE(kUnit));
}

void ZorvexMain() {
    InitGraphics();

    for (int i = 0; i < kWipeSteps; ++i) {
        WaitRetraceStart();
        CloseTextScreen();
    }
    InitScroller();
    SetGraphicsMode();
    SelectDrawPage(true);
    SetPageFlip(false);
    // The BackPage is still all colour 0: the black ground of the scroller.
    GetBlock(1, 2, 319, 28, BandBlock);
    ShowPicture("zorvex", PictureOffset());

    LoadScrollText("zorvex", TextOffset(), TextLength, TextLead);

    // The picture opens from the centre outward, a strip of four columns
    // on each side per frame.
    for (int k = 0; k < kRevealSteps; ++k) {
        WaitRetraceStart();
        ShowRect(int16_t(158 - k), 0, int16_t(161 - k), 199);
        ShowRect(int16_t(159 + k), 0, int16_t(std::min(162 + k, 319)), 199);
    }
    PutBlock(1, 160, BandBlock);
    InitStars(Stars, 79, 120);
    RunScroller();

    FadeOut(0, 255);
    SetTextMode();
    pc::Halt(0);
}

#include "intro/intro.h"

#include "graphics/pages.h"
#include "graphics/palette.h"
#include "intro/container.h"
#include "picture/display.h"
#include "platform/bios.h"
#include "platform/heap.h"
#include "platform/runtime.h"

namespace {
constexpr uint16_t kUnit = 0x0101;  // the place of this module's allocations
constexpr int kWipeSteps = 13;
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
    ScrollerX = 8;
    ScrollerY = 160;
    ScrollerWidth = 304;
    BandBlock = pc::GetMem(9605, PC_HERE(kUnit));
    EraserBlock = pc::GetMem(605, PC_HERE(kUnit));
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
    ShowPicture("zorvex", PictureOffset());

    FadeOut(0, 255);
    SetTextMode();
    pc::Halt(0);
}

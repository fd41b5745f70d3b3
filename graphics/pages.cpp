/*
 * Manages two 64000-byte pages, one from the heap and one in display memory, with DrawPage aimed
 * at either. All three pointers are null until InitGraphics runs, so it must come before any call
 * that touches a page. The waits poll the VGA status port and keep no state.
 */
#include "graphics/pages.h"

#include <cstring>
#include <utility>

#include "platform/bios.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace {
constexpr uint16_t kUnit = 0x0301;  // the place of this module's allocations
constexpr int kWords = PageBytes / 2;
}  // namespace

PagePtr BackPage = nullptr;
PagePtr VgaPage = nullptr;
PagePtr DrawPage = nullptr;
bool PageFlipOn = false;
bool DrawOnBack = false;

void InitGraphics() {
    BackPage = pc::get_mem(PageBytes, PC_HERE(kUnit));
    std::memset(BackPage, 0, PageBytes);
    VgaPage = pc::vga_memory();
    DrawPage = VgaPage;
    PageFlipOn = false;
    DrawOnBack = false;
}

void SetGraphicsMode() { pc::bios_set_mode(pc::kModeVga); }
void SetTextMode() { pc::bios_set_mode(pc::kModeText); }

void SelectDrawPage(bool toBack) {
    DrawPage = toBack ? BackPage : VgaPage;
    DrawOnBack = toBack;
}

void SetPageFlip(bool on) {
    if (on == PageFlipOn) return;
    // Swapping the contents and then the pointers leaves each name with the pixels it had, now
    // held in the other memory.
    ExchangePages();
    std::swap(BackPage, VgaPage);
    PageFlipOn = on;
}

void ExchangePages() {
    for (int i = 0; i < kWords; ++i) {
        uint16_t a, b;
        std::memcpy(&a, VgaPage + 2 * i, 2);
        std::memcpy(&b, BackPage + 2 * i, 2);
        std::memcpy(VgaPage + 2 * i, &b, 2);
        std::memcpy(BackPage + 2 * i, &a, 2);
    }
}

void CopyVgaToBack() { std::memmove(BackPage, VgaPage, PageBytes); }
void CopyBackToVga() { std::memmove(VgaPage, BackPage, PageBytes); }

void WaitRetrace() {
    while (!(pc::port_in(pc::kPortInputStatus1) & pc::kRetraceBit)) {
    }
}

void WaitRetraceStart() {
    // Lets a retrace already under way run out, so that the second loop ends at the start of a new
    // one.
    while (pc::port_in(pc::kPortInputStatus1) & pc::kRetraceBit) {
    }
    while (!(pc::port_in(pc::kPortInputStatus1) & pc::kRetraceBit)) {
    }
}

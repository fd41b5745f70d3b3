/*
 * Loads colours into the VGA DAC through its index and data ports, and fades by counting
 * WorkPalette down one step per retrace.
 */
#include "graphics/palette.h"

#include "graphics/pages.h"
#include "platform/vga.h"

Palette WorkPalette = {};

// Entry 0 is set to black on every call and `first` itself is skipped: (0, 255) loads entries 1 to
// 255.
void SetPalette(const Palette& palette, int16_t first, int16_t last) {
    pc::port_out(pc::kPortDacWriteIndex, 0);
    pc::port_out(pc::kPortDacData, 0);
    pc::port_out(pc::kPortDacData, 0);
    pc::port_out(pc::kPortDacData, 0);
    // Entries outside the palette are never read: the range stops at 0..255.
    int from = first + 1 < 0 ? 0 : first + 1;
    int to = last > 255 ? 255 : last;
    for (int i = from; i <= to; ++i) {
        pc::port_out(pc::kPortDacWriteIndex, uint8_t(i));
        pc::port_out(pc::kPortDacData, palette.rgb[3 * i]);
        pc::port_out(pc::kPortDacData, palette.rgb[3 * i + 1]);
        pc::port_out(pc::kPortDacData, palette.rgb[3 * i + 2]);
    }
}

void FadeOut(uint8_t first, uint8_t last) {
    WorkPalette.rgb[0] = WorkPalette.rgb[1] = WorkPalette.rgb[2] = 0;
    // A component of 63 reaches 1 after 62 steps and stays there; WorkPalette keeps the darkened
    // values.
    for (int step = 0; step < 64; ++step) {
        for (int j = first + 1; j <= last; ++j)
            for (int c = 0; c < 3; ++c)
                if (WorkPalette.rgb[3 * j + c] > 1) --WorkPalette.rgb[3 * j + c];
        WaitRetrace();
        SetPalette(WorkPalette, 0, 255);
    }
}

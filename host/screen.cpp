#include "host/screen.h"

#include <cstring>

#include "host/png.h"
#include "platform/bios.h"
#include "platform/fonts.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace host {

void dac_to_rgb8(const uint8_t* dac768, uint8_t* rgb768) {
    for (int i = 0; i < 768; ++i) rgb768[i] = pc::dac_to_8bit(dac768[i]);
}

void render_text_screen(const uint8_t* text, int cursor_row, int cursor_column,
                        const uint8_t* dac768, uint32_t frame, uint8_t* rgb) {
    uint8_t colors[16][3];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) colors[i][c] = pc::dac_to_8bit(dac768[pc::kTextColorDacIndex[i] * 3 + c]);
    // Blinking characters show 16 frames and hide 16; the cursor blinks twice as fast.
    const bool blink_on = (frame / 16) % 2 == 0;
    const bool cursor_on = (frame / 8) % 2 == 0;
    for (int row = 0; row < pc::kTextRows; ++row) {
        for (int col = 0; col < pc::kTextColumns; ++col) {
            const uint8_t ch = text[(row * pc::kTextColumns + col) * 2];
            const uint8_t attr = text[(row * pc::kTextColumns + col) * 2 + 1];
            const uint8_t* fg = colors[attr & 0x0F];
            const uint8_t* bg = colors[(attr >> 4) & 0x07];
            const bool hidden = (attr & 0x80) && !blink_on;
            // Line-drawing characters carry their eighth column into the ninth.
            const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
            const bool cursor_here = cursor_on && row == cursor_row && col == cursor_column;
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = pc::kVgaFont8x16[ch * 16 + y];
                if (hidden) bits = 0;
                bool ninth = line_graphics && (bits & 1);
                // Mode 03h's cursor covers scan lines 13 and 14 of the cell, all nine columns.
                if (cursor_here && y >= 13 && y <= 14) {
                    bits = 0xFF;
                    ninth = true;
                }
                uint8_t* out = rgb + ((row * 16 + y) * kTextPixelWidth + col * 9) * 3;
                for (int x = 0; x < 9; ++x) {
                    const bool on = x < 8 ? (bits >> (7 - x)) & 1 : ninth;
                    std::memcpy(out + x * 3, on ? fg : bg, 3);
                }
            }
        }
    }
}

void take_snapshot(uint32_t frame, Snapshot& out) {
    if (pc::video_mode() == pc::kModeVga) {
        out.graphics = true;
        out.width = 320;
        out.height = 200;
        out.pixels.assign(pc::vga_memory(), pc::vga_memory() + pc::kPageBytes);
        dac_to_rgb8(pc::dac(), out.palette);
    } else {
        out.graphics = false;
        out.width = kTextPixelWidth;
        out.height = kTextPixelHeight;
        out.pixels.resize(size_t(kTextPixelWidth) * kTextPixelHeight * 3);
        const pc::Cursor c = pc::cursor();
        render_text_screen(pc::text_memory(), c.row, c.column, pc::dac(), frame, out.pixels.data());
    }
}

std::vector<uint8_t> snapshot_png(const Snapshot& s) {
    return s.graphics ? encode_png_indexed(s.width, s.height, s.pixels.data(), s.palette)
                      : encode_png_rgb(s.width, s.height, s.pixels.data());
}

}  // namespace host

/*
 * Turns the PC's video state into a Snapshot, turns a Snapshot into a PNG or 32-bit words, and
 * finds what differs from one frame to the next. take_snapshot copies the mode 13h pixels and
 * palette, or has render_text_screen draw the text. ScreenPixels::take then sends each row one of
 * three ways: stored whole without comparing, converted and compared as words, or compared by
 * palette index and converted only where it differs. All three report through mark, whose spans
 * and row range hold until the next take.
 */
#include "host/screen.h"

#include <algorithm>
#include <cstring>

#include "host/png.h"
#include "platform/bios.h"
#include "platform/fonts.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace host {
namespace {

void palette_words(const Snapshot& s, PixelOrder order, uint32_t* colors) {
    for (int i = 0; i < 256; ++i)
        colors[i] = pixel_word(s.palette[i * 3], s.palette[i * 3 + 1], s.palette[i * 3 + 2], order);
}

// Columns x0 to x1 of row y as words: mode 13h through `colors` (its
// palette as words), text from its RGB.
void row_words(const Snapshot& s, const uint32_t* colors, PixelOrder order, int y, int x0, int x1, uint32_t* out) {
    const size_t start = size_t(y) * size_t(s.width);
    if (s.graphics) {
        const uint8_t* p = s.pixels.data() + start;
        // `out` is indexed by the column itself, so it must point at column 0 of the row even when
        // x0 is greater.
        for (int x = x0; x <= x1; ++x) out[x] = colors[p[x]];
    } else {
        // Text pixels take three bytes each: row 1 of a 720-pixel screen starts at byte 2160.
        const uint8_t* p = s.pixels.data() + start * 3;
        for (int x = x0; x <= x1; ++x) out[x] = pixel_word(p[x * 3], p[x * 3 + 1], p[x * 3 + 2], order);
    }
}

}  // namespace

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
    // At frame 20 the characters are hidden (20 / 16 = 1, odd) while the cursor shows (20 / 8 = 2,
    // even).
    const bool cursor_on = (frame / 8) % 2 == 0;
    for (int row = 0; row < pc::kTextRows; ++row) {
        for (int col = 0; col < pc::kTextColumns; ++col) {
            const uint8_t ch = text[(row * pc::kTextColumns + col) * 2];
            const uint8_t attr = text[(row * pc::kTextColumns + col) * 2 + 1];
            const uint8_t* fg = colors[attr & 0x0F];
            // Only three bits of background, because the top bit of the attribute means blinking:
            // 0x9E is colour 14 on colour 1, blinking.
            const uint8_t* bg = colors[(attr >> 4) & 0x07];
            const bool hidden = (attr & 0x80) && !blink_on;
            // Line-drawing characters carry their eighth column into the ninth.
            const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
            const bool cursor_here = cursor_on && row == cursor_row && col == cursor_column;
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = pc::kVgaFont8x16[ch * 16 + y];
                // Cleared before the ninth column is worked out, so that a hidden line-drawing
                // character loses that column too. The cursor comes later and still shows over a
                // hidden character.
                if (hidden) bits = 0;
                bool ninth = line_graphics && (bits & 1);
                // Mode 03h's cursor covers scan lines 13 and 14 of the cell, all nine columns.
                if (cursor_here && y >= 13 && y <= 14) {
                    bits = 0xFF;
                    ninth = true;
                }
                // Byte offset of the cell's scan line: row 1, column 2, y 3 gives ((16 + 3) * 720
                // + 18) * 3 = 41094.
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
        // The rows read later cover 320 x 200 = 64000 bytes, so kPageBytes must not be smaller.
        out.pixels.assign(pc::vga_memory(), pc::vga_memory() + pc::kPageBytes);
        dac_to_rgb8(pc::dac(), out.palette);
    } else {
        // The palette keeps whatever an earlier mode 13h frame left in it, so readers must check
        // `graphics` first.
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

void snapshot_xrgb(const Snapshot& s, std::vector<uint32_t>& xrgb) {
    xrgb.resize(size_t(s.width) * size_t(s.height));
    uint32_t colors[256];
    // For a text screen `colors` stays unset; row_words reads it in mode 13h only.
    if (s.graphics) palette_words(s, PixelOrder::Xrgb, colors);
    for (int y = 0; y < s.height; ++y)
        row_words(s, colors, PixelOrder::Xrgb, y, 0, s.width - 1, xrgb.data() + size_t(y) * size_t(s.width));
}

bool ScreenPixels::take(const Snapshot& s) {
    // Worked out before the size is stored below; afterwards a change of size could no longer be
    // seen.
    const bool full = !have_previous_ || s.width != width_ || s.height != height_;
    if (s.width != width_ || s.height != height_) {
        width_ = s.width;
        height_ = s.height;
        words_.assign(size_t(width_) * size_t(height_), 0);
        changed_.assign(size_t(height_), ColumnSpan{});
        row_.assign(size_t(width_), 0);
    }
    // Both at height_ mean that no row has changed yet; mark relies on this to recognise the first
    // one.
    first_row_ = end_row_ = height_;
    if (s.graphics) {
        take_graphics(s, full);
    } else {
        for (int y = 0; y < height_; ++y) {
            if (full) {
                take_whole_row(s, nullptr, y);
                continue;
            }
            row_words(s, nullptr, order_, y, 0, width_ - 1, row_.data());
            take_row(y, row_.data());
        }
    }
    // Stored only now, because take_graphics needs the mode of the frame before.
    graphics_ = s.graphics;
    have_previous_ = true;
    return first_row_ < end_row_;
}

void ScreenPixels::take_graphics(const Snapshot& s, bool full) {
    uint32_t colors[256];
    palette_words(s, order_, colors);
    // A new palette may change any pixel: the rows are compared by their
    // words then.
    const bool by_index = !full && graphics_ && std::equal(colors, colors + 256, colors_);
    std::copy(colors, colors + 256, colors_);
    indexed_.resize(words_.size());
    for (int y = 0; y < height_; ++y) {
        const uint8_t* now = s.pixels.data() + size_t(y) * size_t(width_);
        uint8_t* last = indexed_.data() + size_t(y) * size_t(width_);
        if (!by_index) {
            // Kept up to date even when the words are compared, so that the next frame can be
            // compared by index.
            std::copy(now, now + width_, last);
            if (full) {
                take_whole_row(s, colors, y);
                continue;
            }
            row_words(s, colors, order_, y, 0, width_ - 1, row_.data());
            take_row(y, row_.data());
            continue;
        }
        changed_[size_t(y)] = ColumnSpan{};
        // Past this line at least one column differs, so the two scans below stop without a bounds
        // check. A row of no width counts as equal and never reaches them.
        if (std::equal(now, now + width_, last)) continue;
        int x0 = 0, x1 = width_ - 1;
        while (now[x0] == last[x0]) ++x0;
        while (now[x1] == last[x1]) --x1;
        std::copy(now + x0, now + x1 + 1, last + x0);
        // Differences at columns 5 and 9 convert 5 to 9, the equal ones between included. Two
        // indices may share a colour, so a marked span can hold the same words as before.
        row_words(s, colors, order_, y, x0, x1, words_.data() + size_t(y) * size_t(width_));
        mark(y, x0, x1);
    }
}

void ScreenPixels::take_whole_row(const Snapshot& s, const uint32_t* colors, int y) {
    changed_[size_t(y)] = ColumnSpan{};
    // Without this, a screen of no width would report its rows as changed, with the span 0 to -1.
    if (width_ == 0) return;
    row_words(s, colors, order_, y, 0, width_ - 1, words_.data() + size_t(y) * size_t(width_));
    mark(y, 0, width_ - 1);
}

void ScreenPixels::take_row(int y, const uint32_t* now) {
    changed_[size_t(y)] = ColumnSpan{};
    if (width_ == 0) return;
    uint32_t* last = words_.data() + size_t(y) * size_t(width_);
    // As with the indices, this guarantees a differing column on which both scans below stop.
    if (std::equal(now, now + width_, last)) return;
    int x0 = 0, x1 = width_ - 1;
    while (now[x0] == last[x0]) ++x0;
    while (now[x1] == last[x1]) --x1;
    std::copy(now + x0, now + x1 + 1, last + x0);
    mark(y, x0, x1);
}

// Rows must be marked from top to bottom, since the end simply follows the latest one: marking
// rows 3 and 7 gives first_row_ 3 and end_row_ 8, and the unchanged rows between show empty spans.
void ScreenPixels::mark(int y, int x0, int x1) {
    changed_[size_t(y)] = {x0, x1};
    if (first_row_ == height_) first_row_ = y;
    end_row_ = y + 1;
}

}  // namespace host

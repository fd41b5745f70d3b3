/*
 * Works the text screen by writing character and attribute pairs straight into text memory, and
 * carries out mode sets. Scrolling, teletype output and the prompt screen all come down to filling
 * or copying parts of rows, and they share one mode and one cursor. The cursor has to stay on the
 * screen, because teletype output writes at it without a further check.
 */
#include "platform/bios.h"

#include <cstring>
#include <string_view>

#include "platform/host.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace pc {
namespace {

uint8_t g_mode = kModeText;
Cursor g_cursor{0, 0};

// Two bytes per cell, the character first and its attribute second. Nothing is checked here, so
// callers must pass a position on the screen.
uint8_t* cell(int row, int column) { return text_memory() + (row * kTextColumns + column) * 2; }

void blank_row(int row, int left, int right, uint8_t attribute) {
    uint8_t* p = cell(row, left);
    for (int c = left; c <= right; ++c, p += 2) {
        p[0] = ' ';
        p[1] = attribute;
    }
}

void copy_row(int from, int to, int left, int right) {
    std::memmove(cell(to, left), cell(from, left), size_t(right - left + 1) * 2);
}

// Keeps a window inside the screen, as the BIOS does with oversized corners.
bool clip_window(uint8_t& top, uint8_t& left, uint8_t& bottom, uint8_t& right) {
    if (bottom >= kTextRows) bottom = kTextRows - 1;
    if (right >= kTextColumns) right = kTextColumns - 1;
    // A window whose top or left lies beyond the clipped corner is empty, and scroll then changes
    // nothing.
    return top <= bottom && left <= right;
}

void scroll(bool up, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right) {
    if (!clip_window(top, left, bottom, right)) return;
    const int height = bottom - top + 1;
    // Besides blanking the window, this case guarantees 0 < lines < height below, so the blanking
    // loops stay inside the window.
    if (lines == 0 || lines >= height) {
        for (int r = top; r <= bottom; ++r) blank_row(r, left, right, attribute);
        return;
    }
    if (up) {
        // Runs from the top so that each row is read before it is overwritten. For rows 5 to 9 and
        // 2 lines, rows 7, 8, 9 go to 5, 6, 7, then 8 and 9 are blanked.
        for (int r = top; r + lines <= bottom; ++r) copy_row(r + lines, r, left, right);
        for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r, left, right, attribute);
    } else {
        // Runs from the bottom for the same reason: in that window 9 takes row 7, 8 takes 6, 7
        // takes 5, then 5 and 6 are blanked.
        for (int r = bottom; r - lines >= top; --r) copy_row(r - lines, r, left, right);
        for (int r = top; r < top + lines; ++r) blank_row(r, left, right, attribute);
    }
}

}  // namespace

void bios_set_mode(uint8_t mode) {
    // Bit 7 asks a real BIOS to keep display memory; here it is dropped and memory is cleared all
    // the same, so 93h acts as 13h.
    mode &= 0x7F;
    g_mode = mode == kModeVga ? kModeVga : kModeText;
    // Text and graphics share the card's memory: a mode set clears both.
    std::memset(vga_memory(), 0, kVgaBytes);
    for (int r = 0; r < kTextRows; ++r) blank_row(r, 0, kTextColumns - 1, 0x07);
    dac_load(g_mode == kModeVga ? kMode13DefaultPalette.data() : kTextDefaultPalette.data());
    g_cursor = {0, 0};
    // The host is told last, when memory, colours and cursor are already in their new state.
    if (Host* h = host()) h->mode_set(g_mode);
}

uint8_t video_mode() { return g_mode; }

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
    scroll(true, lines, attribute, top, left, bottom, right);
}

void bios_scroll_down(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) {
    scroll(false, lines, attribute, top, left, bottom, right);
}

void bios_font_info(uint8_t font, uint16_t* segment, uint16_t* offset) {
    // Only the 8x8 font is in this ROM; other requests get the same address.
    (void)font;
    *segment = kRomSegment;
    *offset = kRomFontOffset;
}

Cursor cursor() { return g_cursor; }
void set_cursor(uint8_t row, uint8_t column) {
    g_cursor = {uint8_t(row < kTextRows ? row : kTextRows - 1),
                uint8_t(column < kTextColumns ? column : kTextColumns - 1)};
}

void bios_teletype(uint8_t ch, uint8_t attribute) {
    // The column is left alone, so a bare LF goes straight down. On the bottom row the cursor
    // stays and the screen moves up, with the new row in attribute 07h whatever the caller's
    // attribute is.
    auto line_feed = [] {
        if (g_cursor.row + 1 < kTextRows) {
            ++g_cursor.row;
        } else {
            scroll(true, 1, 0x07, 0, 0, kTextRows - 1, kTextColumns - 1);
        }
    };
    switch (ch) {
    case '\r':
        g_cursor.column = 0;
        return;
    case '\n':
        line_feed();
        return;
    case '\b':
        // Moves the cursor only; the character there is not erased.
        if (g_cursor.column > 0) --g_cursor.column;
        return;
    case 7:
        return;
    default:
        cell(g_cursor.row, g_cursor.column)[0] = ch;
        cell(g_cursor.row, g_cursor.column)[1] = attribute;
        // The wrap comes at once, so a character put in the bottom right cell scrolls the screen
        // immediately.
        if (++g_cursor.column == kTextColumns) {
            g_cursor.column = 0;
            line_feed();
        }
    }
}

void show_dos_prompt() {
    constexpr std::string_view kLines[] = {
        "",
        "C:\\>cd \\intros\\zorvex",
        "",
        "C:\\INTROS\\ZORVEX>dir /w",
        "",
        " Volume in drive C is DEMOS",
        " Directory of C:\\INTROS\\ZORVEX",
        "",
        "[.]             [..]            ZORVEX.EXE",
        "        1 file(s)         34,816 bytes",
        "                       2,041,856 bytes free",
        "",
    };
    for (int r = 0; r < kTextRows; ++r) blank_row(r, 0, kTextColumns - 1, 0x07);
    g_cursor = {0, 0};
    for (std::string_view line : kLines) {
        for (char c : line) bios_teletype(uint8_t(c), 0x07);
        bios_teletype('\r', 0x07);
        bios_teletype('\n', 0x07);
    }
    // The twelve lines above fill rows 0 to 11, so this goes on row 12 and the cursor ends at the
    // start of row 13.
    for (char c : std::string_view("C:\\INTROS\\ZORVEX>zorvex")) bios_teletype(uint8_t(c), 0x07);
    bios_teletype('\r', 0x07);
    bios_teletype('\n', 0x07);
}

// Unlike bios_set_mode, this loads no colours and does not call the host.
void bios_reset() {
    g_mode = kModeText;
    g_cursor = {0, 0};
    for (int r = 0; r < kTextRows; ++r) blank_row(r, 0, kTextColumns - 1, 0x07);
    std::memset(vga_memory(), 0, kVgaBytes);
}

}  // namespace pc

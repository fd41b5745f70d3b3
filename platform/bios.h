// The video BIOS (interrupt 10h) of the stand-in PC.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t kModeText = 0x03;
constexpr uint8_t kModeVga = 0x13;

// Function 00h: set a video mode; display memory is cleared, the default
// colours are loaded and the cursor goes home.
void bios_set_mode(uint8_t mode);
uint8_t video_mode();

// Functions 06h and 07h: scroll the window of rows top..bottom and columns
// left..right up or down by `lines` (0 blanks the whole window); the lines
// that come free are blanks of attribute `blank_attribute`.
void bios_scroll_up(uint8_t lines, uint8_t blank_attribute, uint8_t top, uint8_t left,
                    uint8_t bottom, uint8_t right);
void bios_scroll_down(uint8_t lines, uint8_t blank_attribute, uint8_t top, uint8_t left,
                      uint8_t bottom, uint8_t right);

// Function 11h, subfunction 30h: the address of a font; font 03h is the
// 8x8 ROM font.
void bios_font_info(uint8_t font, uint16_t* segment, uint16_t* offset);

// The text cursor.
struct Cursor {
    uint8_t row;
    uint8_t column;
};
Cursor cursor();
void set_cursor(uint8_t row, uint8_t column);

// Teletype output of one character at the cursor, in text mode attribute
// `attribute` for new cells; CR, LF, BS and BEL act as the BIOS does and the
// screen scrolls at the bottom.
void bios_teletype(uint8_t ch, uint8_t attribute);

// Fills the text screen with what a DOS prompt looks like just after the
// program was started from it.
void show_dos_prompt();

void bios_reset();

}  // namespace pc

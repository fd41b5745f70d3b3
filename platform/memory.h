// Display memory and the ROM of the stand-in PC.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t kVgaBytes = 65536;      // the A000h segment
constexpr uint32_t kPageBytes = 64000;     // what mode 13h shows
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr uint32_t kTextBytes = kTextColumns * kTextRows * 2;  // character, attribute

// Mode-13h display memory at A000:0000.
uint8_t* vga_memory();
// The colour text screen at B800:0000, character and attribute per cell.
uint8_t* text_memory();

// One byte of the machine's address space as segment:offset; knows the
// display memory, the text screen and the video BIOS ROM (C000h). Other
// places read as FFh, like an empty bus.
uint8_t peek(uint16_t segment, uint16_t offset);

// The video BIOS ROM's 8x8 font: 256 glyphs of 8 bytes, code 0 first.
constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kRomFontOffset = 0x3A00;

}  // namespace pc

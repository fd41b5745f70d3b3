// The VGA of the stand-in PC: the ports the program uses, the DAC and the
// frame clock behind the retrace bit.
#pragma once
#include <array>
#include <cstdint>

namespace pc {

constexpr uint16_t kPortInputStatus1 = 0x3DA;  // bit 3: vertical retrace
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;
constexpr uint8_t kRetraceBit = 0x08;

// Mode 13h refreshes at 25.175 MHz / (800 x 449).
constexpr double kFrameHz = 25175000.0 / 359200.0;

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// The 256 DAC entries, red, green, blue, 6 bits each (768 bytes).
const uint8_t* dac();
// Loads all 768 DAC bytes at once (the BIOS's own mode-set load).
void dac_load(const uint8_t* rgb768);
// A 6-bit DAC value widened to 8 bits as the screen shows it.
constexpr uint8_t dac_to_8bit(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// The frame clock: frames begun so far, and whether a retrace is under way.
uint32_t frame_number();
bool in_retrace();

// The BIOS default colours.
extern const std::array<uint8_t, 768> kMode13DefaultPalette;
extern const std::array<uint8_t, 768> kTextDefaultPalette;
// The DAC entries the attribute controller uses for the 16 text colours.
extern const uint8_t kTextColorDacIndex[16];

void vga_reset();

}  // namespace pc

// Palette loading and the fade.
#pragma once
#include <cstdint>

// 256 entries of red, green, blue; 6-bit DAC values.
struct Palette {
    uint8_t rgb[768];
};

extern Palette WorkPalette;

void SetPalette(const Palette& palette, int16_t first, int16_t last);
void FadeOut(uint8_t first, uint8_t last);

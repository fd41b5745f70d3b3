// The bounce of the scroller: 320 vertical offsets, 0 down to -29.
#pragma once
#include <cstdint>

constexpr int WaveEntries = 320;

// Entry i (1 to 320) lies at WaveTable[i - 1]; the scroller rotates the
// table in place and reads its first entry.
extern int16_t WaveTable[WaveEntries];

// Fills the table with -|trunc(amplitude * sin(i * 1.125 degrees))|, the
// sine taken as the run-time library's 6-byte reals give it.
void BuildWaveTable(int16_t amplitude);

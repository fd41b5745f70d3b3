// The trace line of a frame: CRC-32s of what the screen shows.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// "N text CRC - -" or "N vga SCREEN PAGE DAC" for the screen as it stands.
std::string trace_line(uint32_t frame);

}  // namespace host

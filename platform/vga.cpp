#include "platform/vga.h"

#include <cstring>

#include "platform/host.h"

namespace pc {
namespace {

uint8_t g_dac[768];
// The DAC's write state machine: index, then red, green, blue, then the
// index steps on.
uint8_t g_write_index = 0;
uint8_t g_write_component = 0;

// The frame clock: two states, between retraces and in a retrace.
uint32_t g_frame = 0;
bool g_in_retrace = false;

uint8_t read_input_status() {
    if (!g_in_retrace) {
        // Answers "no retrace"; the clock then runs on to the next retrace start.
        g_in_retrace = true;
        ++g_frame;
        if (Host* h = host()) h->retrace_start(g_frame);
        return 0;
    }
    // Answers "retrace"; the clock then runs on to the end of that retrace.
    g_in_retrace = false;
    return kRetraceBit;
}

}  // namespace

uint8_t port_in(uint16_t port) {
    switch (port) {
    case kPortInputStatus1:
        return read_input_status();
    case kPortDacWriteIndex:
        return g_write_index;
    default:
        return 0xFF;
    }
}

void port_out(uint16_t port, uint8_t value) {
    switch (port) {
    case kPortDacWriteIndex:
        g_write_index = value;
        g_write_component = 0;
        break;
    case kPortDacData:
        g_dac[g_write_index * 3 + g_write_component] = value & 0x3F;
        if (++g_write_component == 3) {
            g_write_component = 0;
            ++g_write_index;  // wraps from 255 to 0
        }
        break;
    default:
        break;
    }
}

const uint8_t* dac() { return g_dac; }
void dac_load(const uint8_t* rgb768) {
    for (int i = 0; i < 768; ++i) g_dac[i] = rgb768[i] & 0x3F;
}

uint32_t frame_number() { return g_frame; }
bool in_retrace() { return g_in_retrace; }

void vga_reset() {
    std::memcpy(g_dac, kTextDefaultPalette.data(), sizeof g_dac);
    g_write_index = 0;
    g_write_component = 0;
    g_frame = 0;
    g_in_retrace = false;
}

}  // namespace pc

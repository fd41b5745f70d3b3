#include "host/trace.h"

#include <cstdio>
#include <zlib.h>

#include "platform/bios.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace host {

std::string trace_line(uint32_t frame) {
    char line[80];
    if (pc::video_mode() != pc::kModeVga) {
        uLong crc = crc32(0, pc::text_memory(), pc::kTextBytes);
        std::snprintf(line, sizeof line, "%u text %08lx - -", frame, crc);
        return line;
    }
    // The screen as seen: each display byte as the three DAC values of its colour.
    const uint8_t* page = pc::vga_memory();
    const uint8_t* dac = pc::dac();
    uint8_t seen[3 * 4000];
    uLong screen = crc32(0, nullptr, 0);
    for (uint32_t start = 0; start < pc::kPageBytes; start += 4000) {
        for (uint32_t i = 0; i < 4000; ++i) {
            const uint8_t* rgb = dac + page[start + i] * 3;
            seen[3 * i] = rgb[0];
            seen[3 * i + 1] = rgb[1];
            seen[3 * i + 2] = rgb[2];
        }
        screen = crc32(screen, seen, sizeof seen);
    }
    uLong page_crc = crc32(0, page, pc::kPageBytes);
    uLong dac_crc = crc32(0, dac, 768);
    std::snprintf(line, sizeof line, "%u vga %08lx %08lx %08lx", frame, screen, page_crc, dac_crc);
    return line;
}

}  // namespace host

#include "host/trace.h"

#include "host/crc32.h"

#include <cstdio>
#include <cstring>

#include "platform/bios.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace host {

std::string trace_line(uint32_t frame) {
    char line[80];
    if (pc::video_mode() != pc::kModeVga) {
        const uint32_t crc = crc32_update(0, pc::text_memory(), pc::kTextBytes);
        std::snprintf(line, sizeof line, "%u text %08x - -", frame, unsigned(crc));
        return line;
    }
    // The screen as seen: each display byte as the three DAC values of its
    // colour. Each colour is packed into a word so one store writes its three
    // bytes (the fourth is overwritten by the next pixel).
    const uint8_t* page = pc::vga_memory();
    const uint8_t* dac = pc::dac();
    uint32_t packed[256];
    for (int i = 0; i < 256; ++i)
        packed[i] = uint32_t(dac[3 * i]) | uint32_t(dac[3 * i + 1]) << 8 | uint32_t(dac[3 * i + 2]) << 16;
    constexpr uint32_t kChunk = 4000;
    uint8_t seen[3 * kChunk + 1];
    uint32_t screen = 0;
    for (uint32_t start = 0; start < pc::kPageBytes; start += kChunk) {
        for (uint32_t i = 0; i < kChunk; ++i) std::memcpy(seen + 3 * i, &packed[page[start + i]], 4);
        screen = crc32_update(screen, seen, 3 * kChunk);
    }
    const uint32_t page_crc = crc32_update(0, page, pc::kPageBytes);
    const uint32_t dac_crc = crc32_update(0, dac, 768);
    std::snprintf(line, sizeof line, "%u vga %08x %08x %08x", frame, unsigned(screen), unsigned(page_crc),
                  unsigned(dac_crc));
    return line;
}

}  // namespace host

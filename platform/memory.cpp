/*
 * Backs the emulated display memory with two static arrays, handed out as raw pointers and read
 * back one byte at a time by peek().
 */
#include "platform/memory.h"

#include <cstring>

#include "platform/fonts.h"

namespace pc {
namespace {
uint8_t g_vga[kVgaBytes];
uint8_t g_text[kTextBytes];
}  // namespace

uint8_t* vga_memory() { return g_vga; }
uint8_t* text_memory() { return g_text; }

uint8_t peek(uint16_t segment, uint16_t offset) {
    switch (segment) {
    case 0xA000:
        // A 16-bit offset cannot pass the end of this 65536-byte array.
        return g_vga[offset];
    case 0xB800:
        return offset < kTextBytes ? g_text[offset] : 0xFF;
    case kRomSegment:
        if (offset >= kRomFontOffset && offset < kRomFontOffset + kRomFont8x8.size())
            return kRomFont8x8[offset - kRomFontOffset];
        return 0xFF;
    default:
        return 0xFF;
    }
}

}  // namespace pc

// Stand-in glyph tables: every glyph a hollow box.
#include <array>

#include "platform/fonts.h"

namespace pc {
namespace {
// 7Eh sets the six middle columns and 42h just the outer two of them, giving a box in rows 1 to 6.
// Glyph 0 stays blank.
constexpr std::array<uint8_t, 2048> box8() {
    std::array<uint8_t, 2048> t{};
    for (int g = 1; g < 256; ++g)
        for (int r = 1; r < 7; ++r) t[g * 8 + r] = (r == 1 || r == 6) ? 0x7E : 0x42;
    // The loop boxed the space too, so it is emptied again.
    for (int r = 0; r < 8; ++r) t[32 * 8 + r] = 0;
    return t;
}
constexpr std::array<uint8_t, 4096> box16() {
    std::array<uint8_t, 4096> t{};
    for (int g = 1; g < 256; ++g)
        for (int r = 3; r < 13; ++r) t[g * 16 + r] = (r == 3 || r == 12) ? 0x7E : 0x42;
    for (int r = 0; r < 16; ++r) t[32 * 16 + r] = 0;
    return t;
}
}  // namespace

extern const std::array<uint8_t, 2048> kRomFont8x8 = box8();
extern const std::array<uint8_t, 4096> kVgaFont8x16 = box16();

}  // namespace pc

// How the stand-in PC's screen looks on a modern one. Crisp: square-edged
// pixels, every one the same size. VGA: the VGA monitor's own look, where
// each of mode 13h's 200 lines is scanned twice (400 scanlines at 31 kHz)
// and every scanline has a soft dark gap below its bright core.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class Look : uint8_t { Crisp, Vga };

std::optional<Look> parse_look(const std::string& name);
const char* look_name(Look look);

// The scanlines need room: at least two rows of pixels each.
constexpr int kVgaLookMinHeight = 800;
// The look a picture `height` rows tall can show: VGA only from
// kVgaLookMinHeight up, else crisp.
inline Look look_for_height(Look wanted, int height) {
    return wanted == Look::Vga && height < kVgaLookMinHeight ? Look::Crisp : wanted;
}

// Where the picture goes in a window or canvas of w x h: the largest
// rectangle of the shape aspect_w : aspect_h, centred; the rest is black.
struct ContentRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const ContentRect&) const = default;
};
ContentRect fit_content(int w, int h, int aspect_w, int aspect_h);

// How each target row is made from the source rows: (row a * wa + row b *
// wb + 128) / 256 per channel. Crisp rows have wa + wb = 256 (an integer
// prescale, then a smooth stretch); VGA rows are dimmed by the scanline
// they fall on, so wa + wb <= 256.
struct RowTap {
    int a = 0;
    int b = 0;
    uint16_t wa = 256;
    uint16_t wb = 0;
};
std::vector<RowTap> row_taps(int source_rows, int target_rows, Look look);

// The brightness of the tube at a phase of a scanline (0 to 1 from its top):
// 1 in the core, falling smoothly to the gap's darkness and back.
double scanline_brightness(double phase);

}  // namespace host

// What the stand-in PC's screen shows, as pixels: shared by the frame dumps,
// the window and the recorder so that all of them show the same frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int kTextPixelWidth = 720;   // 80 cells of 9 pixels
constexpr int kTextPixelHeight = 400;  // 25 cells of 16 pixels

// The DAC as 256 entries of 8-bit red, green, blue.
void dac_to_rgb8(const uint8_t* dac768, uint8_t* rgb768);

// Draws the text screen as VGA text mode: 9x16 cells, the 16 colours through
// the DAC, blinking characters and the cursor timed by the frame number.
// `rgb` receives 720 x 400 x 3 bytes.
void render_text_screen(const uint8_t* text4000, int cursor_row, int cursor_column,
                        const uint8_t* dac768, uint32_t frame, uint8_t* rgb);

// The current screen of the stand-in PC: true for mode 13h (320 x 200
// indexed `pixels`, `palette` 8-bit), false for text mode (720 x 400 RGB).
struct Snapshot {
    bool graphics = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;   // indexed (graphics) or RGB (text)
    uint8_t palette[768] = {};     // 8-bit, graphics only
};
void take_snapshot(uint32_t frame, Snapshot& out);
std::vector<uint8_t> snapshot_png(const Snapshot& s);

}  // namespace host

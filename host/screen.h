// What the stand-in PC's screen shows, as pixels: shared by the frame dumps,
// the window, the recorder and the web page so that all of them show the
// same frame.
#pragma once
#include <bit>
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

// How a pixel lies in a 32-bit word; alpha (255) is the top byte in both on
// a little-endian machine.
enum class PixelOrder : uint8_t {
    Xrgb,  // the word 0xFFrrggbb: window surfaces, textures, the recorder
    Rgba,  // the bytes red, green, blue, 255 in memory: a canvas's image data
};

constexpr uint32_t pixel_word(uint8_t r, uint8_t g, uint8_t b, PixelOrder order) {
    if (order == PixelOrder::Xrgb) return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    if constexpr (std::endian::native == std::endian::little)
        return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | r;
    else
        return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | 0xFFu;
}
// The bits of the word that hold alpha.
constexpr uint32_t alpha_bits(PixelOrder order) { return pixel_word(0, 0, 0, order); }

// The snapshot as 32-bit words at its own size, rows packed.
void snapshot_xrgb(const Snapshot& s, std::vector<uint32_t>& xrgb);

// The columns of a row that changed, first to last; empty when last < first.
struct ColumnSpan {
    int first = 0;
    int last = -1;
    bool empty() const { return last < first; }
};

// The screen as 32-bit words at its own size, from one frame to the next:
// each new snapshot is compared with the last, only what changed is
// converted, and what changed is told by row (the columns) and as a whole
// (the rows). A mode 13h frame with the palette of the last one is compared
// by its 8-bit pixels; any other frame by its words. Nothing is allocated
// while the screen keeps its size.
class ScreenPixels {
public:
    explicit ScreenPixels(PixelOrder order = PixelOrder::Xrgb) : order_(order) {}

    // Takes the next frame. False when no pixel changed.
    bool take(const Snapshot& s);
    // The next take counts every pixel as changed.
    void forget() { have_previous_ = false; }

    PixelOrder order() const { return order_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const uint32_t* data() const { return words_.data(); }
    const uint32_t* row(int y) const { return words_.data() + size_t(y) * size_t(width_); }
    // Every pixel of row y that differs from the frame before lies in this
    // span (the whole row after a forget or a change of size).
    ColumnSpan changed(int y) const { return changed_[size_t(y)]; }
    // Every changed row lies in [first_changed_row, end_changed_row); both
    // are height() when nothing changed.
    int first_changed_row() const { return first_row_; }
    int end_changed_row() const { return end_row_; }

private:
    // A mode 13h frame: by its 8-bit pixels while the palette stays.
    void take_graphics(const Snapshot& s, bool full);
    // Takes row y from `now` (width_ words) where it differs from the last.
    void take_row(int y, const uint32_t* now);
    // Row y of `s` changed whole (a first frame): converted straight into
    // place, not compared (`colors`: the palette as words, mode 13h only).
    void take_whole_row(const Snapshot& s, const uint32_t* colors, int y);
    // Columns x0 to x1 of row y changed.
    void mark(int y, int x0, int x1);

    PixelOrder order_;
    int width_ = 0, height_ = 0;
    bool graphics_ = false;
    bool have_previous_ = false;
    std::vector<uint32_t> words_;
    std::vector<uint8_t> indexed_;  // the last mode 13h frame's own pixels
    uint32_t colors_[256] = {};     // and its palette as words
    std::vector<uint32_t> row_;     // one row converted, to compare
    std::vector<ColumnSpan> changed_;
    int first_row_ = 0, end_row_ = 0;
};

}  // namespace host

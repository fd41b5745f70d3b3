// Scaling of a screen image. Across: an integer prescale (every source pixel
// the same whole number of pixels wide), then a smooth stretch to the exact
// target width, so no pixel is wider than its neighbour and nothing blurs
// more than the last fraction of a pixel. Down: the same in the crisp look,
// or the VGA monitor's scanlines (host/look.h).
#pragma once
#include <cstdint>
#include <vector>

#include "host/look.h"
#include "host/screen.h"

namespace host {

// Scales an RGB image (3 bytes a pixel) of sw x sh to dw x dh into `dst`
// (dw * dh * 3 bytes), in `look` where the height allows it.
void scale_rgb(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh, Look look = Look::Crisp);

// The same crisp scale for XRGB8888 words (rows packed), the whole frame at
// once with FrameScaler's arithmetic: the same pixels as scale_rgb of the
// same image, at a fraction of its cost. A target row that repeats the one
// above it is copied, and where no blend is needed a pixel is copied.
void scale_xrgb(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh, Look look = Look::Crisp);

// A snapshot as RGB at its native size (320 x 200 or 720 x 400).
void snapshot_rgb(const Snapshot& s, std::vector<uint8_t>& rgb);

// The same as XRGB8888 words (0xFFrrggbb), the layout of most window surfaces.
void snapshot_xrgb(const Snapshot& s, std::vector<uint32_t>& xrgb);

struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The scaling of scale_rgb for a stream of frames of one size, in XRGB8888,
// redrawing only what changed since the previous frame: a source row that
// did not change costs one comparison, only its changed pixels are
// converted, and only the target columns and rows that depend on them are
// written. The result is the same, pixel for pixel, as scale_rgb of the
// whole frame. Nothing is allocated once configured.
class FrameScaler {
public:
    // Source sw x sh, target dw x dh, in `look` where dh allows it.
    // Forgets the previous frame.
    void configure(int sw, int sh, int dw, int dh, Look look = Look::Crisp);
    // The next draw writes the whole target (its memory was lost or replaced).
    void invalidate() { have_previous_ = false; }

    // Draws `src` (sw x sh words, rows packed) into `dst` (dw x dh words,
    // `dst_pitch` bytes from one row to the next) and sets `changed` to the
    // target rectangles that were written. False when nothing changed.
    bool draw(const uint32_t* src, uint32_t* dst, int dst_pitch, std::vector<PixelRect>& changed);
    // The same for a snapshot of the screen's own size: mode 13h is compared
    // by its 8-bit pixels and its palette, and only what changed goes
    // through the palette.
    bool draw(const Snapshot& s, uint32_t* dst, int dst_pitch, std::vector<PixelRect>& changed);

    int source_width() const { return sw_; }
    int source_height() const { return sh_; }
    int target_width() const { return dw_; }
    int target_height() const { return dh_; }
    Look look() const { return look_; }  // the look drawn, after the height's say

    struct Tap {
        int a = 0;
        int b = 0;
        int weight = 0;  // of b, 0..256
    };

private:
    struct Span {
        int first = 0;
        int last = -1;  // empty when last < first
    };

    // The changed pixels of row y are in source_ (columns x0 to x1):
    // stretch the target columns that read them.
    void stretch_row(int y, int x0, int x1);
    // Takes source row y (sw words) where it differs from the previous
    // frame's (all of it when `full`) and stretches the part that changed.
    void take_row(int y, const uint32_t* s, bool full);
    bool draw_rows(uint32_t* dst, int dst_pitch, std::vector<PixelRect>& changed);

    int sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
    Look look_ = Look::Crisp;
    std::vector<Tap> tx_;
    std::vector<RowTap> ty_;
    // For each source column: the first target column that reads it, the last one.
    std::vector<int> column_first_, column_last_;
    std::vector<uint32_t> source_;     // the last source frame, XRGB
    std::vector<uint8_t> indexed_;     // the last mode 13h frame, 8-bit
    uint32_t colors_[256] = {};        // and its palette, XRGB
    bool have_indexed_ = false;
    std::vector<uint32_t> row_;        // one row of a text screen as XRGB
    // Each source row stretched to dw columns; for a text screen only the
    // two rows the current target row reads (a text screen seldom changes,
    // and then it is drawn whole: its rows would take megabytes).
    std::vector<uint32_t> stretched_;
    bool whole_on_change_ = false;
    int whole_factor_ = 0;  // dw a whole multiple of sw: each pixel copied this often, no blend
    int stretched_rows_[2] = {-1, -1};
    std::vector<Span> row_changed_;    // per source row, in target columns
    bool have_previous_ = false;
};

}  // namespace host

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

// Scales an XRGB8888 image (rows packed) of sw x sh to dw x dh, the whole
// frame at once, in `look` where the height allows it: the recorder's
// frames. The same pixels as FrameScaler draws. A target row that repeats
// the one above it is copied, and where no blend is needed a pixel is
// copied.
void scale_xrgb(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh, Look look = Look::Crisp);

struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The same scaling for a stream of snapshots, redrawing only what changed
// since the previous frame: the screen goes through ScreenPixels (a row
// that did not change costs one comparison, only its changed pixels are
// converted), and only the target columns and rows that depend on them are
// written. Nothing is allocated once configured.
class FrameScaler {
public:
    // Source sw x sh, target dw x dh, in `look` where dh allows it, the
    // pixels in `order`. Forgets the previous frame.
    void configure(int sw, int sh, int dw, int dh, Look look = Look::Crisp, PixelOrder order = PixelOrder::Xrgb);
    // The next draw writes the whole target (its memory was lost or replaced).
    void invalidate() { pixels_.forget(); }

    // Draws the snapshot into `dst` (dw x dh words, `dst_pitch` bytes from
    // one row to the next) and sets `changed` to the target rectangles that
    // were written. False when nothing changed. A snapshot of another size
    // than the source configures it anew, keeping target, look and order.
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
    // Runs of written target rows, each as one rectangle over the columns
    // its rows wrote.
    class TargetRows {
    public:
        explicit TargetRows(std::vector<PixelRect>& out) : out_(out) {}
        void add(int row, ColumnSpan span);
        void skip();  // a row not written: the run so far is one rectangle

    private:
        std::vector<PixelRect>& out_;
        PixelRect run_;
        int end_ = 0;
        bool open_ = false;
    };

    // Columns x0 to x1 of source row y changed: stretch the target columns
    // that read them.
    void stretch_row(int y, int x0, int x1);
    // Source row y stretched to dw columns; `one_colour` tells whether they
    // are all one colour (known for a text screen's rows only).
    const uint32_t* stretched(int y, bool& one_colour);
    // The target columns a row made by `t` must write anew.
    ColumnSpan target_span(const RowTap& t) const;
    void draw_row(const RowTap& t, ColumnSpan span, uint32_t* d);
    // n target pixels of a row made by `t` from the stretched rows' pixels.
    void draw_pixels(const RowTap& t, const uint32_t* ha, const uint32_t* hb, uint32_t* d, int n) const;

    int sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
    Look look_ = Look::Crisp;
    std::vector<Tap> tx_;
    std::vector<RowTap> ty_;
    // For each source column: the first target column that reads it, the last one.
    std::vector<int> column_first_, column_last_;
    ScreenPixels pixels_;              // the last source frame
    uint32_t alpha_ = alpha_bits(PixelOrder::Xrgb);
    // Each source row stretched to dw columns; for a text screen only the
    // two rows the current target row reads (a text screen seldom changes,
    // and then it is drawn whole: its rows would take megabytes).
    std::vector<uint32_t> stretched_;
    bool whole_on_change_ = false;
    int whole_factor_ = 0;  // dw a whole multiple of sw: each pixel copied this often, no blend
    int stretched_rows_[2] = {-1, -1};
    bool stretched_one_colour_[2] = {};
    std::vector<ColumnSpan> row_changed_;  // per source row, in target columns
};

}  // namespace host

#include "host/scaler.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

// For each target column (or row): the two prescaled-source cells it lies
// between, mapped back to source pixels, and the weight of the second.
using Tap = FrameScaler::Tap;

std::vector<Tap> taps(int src, int dst) {
    const int factor = std::max(1, dst / src);
    const int mid = src * factor;  // the prescaled size
    std::vector<Tap> t(static_cast<size_t>(dst));
    for (int i = 0; i < dst; ++i) {
        double u = (i + 0.5) * mid / dst - 0.5;
        u = std::clamp(u, 0.0, double(mid - 1));
        const int m0 = int(std::floor(u));
        const int m1 = std::min(m0 + 1, mid - 1);
        t[size_t(i)] = {m0 / factor, m1 / factor, int(std::lround((u - m0) * 256))};
    }
    return t;
}

// Both halves of an XRGB word at once: red and blue in one pair of 16-bit
// lanes, alpha and green in the other; the same rounding as scale_rgb.
inline uint32_t blend(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

// A row of words blended byte by byte in 16-bit lanes, which compilers turn
// into vector code; the same arithmetic as blend, without overflow: with
// wa + wb <= 256 a byte times its weights stays below 65536 even with the
// rounding added. The alpha byte (`alpha`, its bits) is set again after the
// blend.
// Where the processor has AVX2, these loops run in its 32-byte registers
// (chosen once at load time); elsewhere in SSE2's.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZORVEX_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define ZORVEX_WIDE_VECTORS
#endif

ZORVEX_WIDE_VECTORS
void blend_row(const uint32_t* a, const uint32_t* b, uint32_t* d, int words, uint16_t wa, uint16_t wb,
               uint32_t alpha) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
    uint8_t* pd = reinterpret_cast<uint8_t*>(d);
    for (int i = 0; i < words * 4; ++i)
        pd[i] = uint8_t(uint16_t(uint16_t(pa[i] * wa) + uint16_t(pb[i] * wb) + 128) >> 8);
    if (wa + wb < 256)
        for (int i = 0; i < words; ++i) d[i] |= alpha;
}

// A row of words dimmed by w/256 (a scanline of the VGA look).
ZORVEX_WIDE_VECTORS
void dim_row(const uint32_t* a, uint32_t* d, int words, uint16_t w, uint32_t alpha) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    uint8_t* pd = reinterpret_cast<uint8_t*>(d);
    for (int i = 0; i < words * 4; ++i) pd[i] = uint8_t(uint16_t(uint16_t(pa[i] * w) + 128) >> 8);
    for (int i = 0; i < words; ++i) d[i] |= alpha;
}

// Taps with no blend where both cells come from the same source pixel (the
// blend of a colour with itself is that colour): a plain copy there.
std::vector<Tap> copy_taps(int src, int dst) {
    std::vector<Tap> t = taps(src, dst);
    for (Tap& tap : t)
        if (tap.a == tap.b) tap.weight = 0;
    return t;
}

// Target columns c0 to c1 of source row `s` stretched by `tx` into `out`.
// True when they are all of one colour.
bool stretch_columns(const uint32_t* s, const std::vector<Tap>& tx, int c0, int c1, uint32_t* out) {
    // Source pixels of one colour stretch to that colour (the blend of a
    // colour with itself is that colour): filled, as most rows of a text
    // screen are.
    const uint32_t* first = s + tx[size_t(c0)].a;
    const uint32_t* end = s + tx[size_t(c1)].b + 1;
    if (std::find_if(first, end, [&](uint32_t w) { return w != *first; }) == end) {
        std::fill(out + c0, out + c1 + 1, *first);
        return true;
    }
    for (int i = c0; i <= c1; ++i) {
        const Tap& t = tx[size_t(i)];
        out[i] = t.weight == 0 ? s[t.a] : blend(s[t.a], s[t.b], uint32_t(t.weight));
    }
    return false;
}

}  // namespace

void scale_xrgb(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh, Look look) {
    constexpr uint32_t kXrgbAlpha = alpha_bits(PixelOrder::Xrgb);
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
    const std::vector<Tap> tx = copy_taps(sw, dw);
    std::vector<RowTap> ty = row_taps(sh, dh, look);
    for (RowTap& t : ty)
        if (t.a == t.b) {
            t.wa = uint16_t(t.wa + t.wb);
            t.wb = 0;
        }
    const size_t width = size_t(dw);
    // Source rows stretched to dw columns: the two the current target row
    // blends, kept while the next rows need them.
    std::vector<uint32_t> row_a(width), row_b(width);
    int have_a = -1, have_b = -1;
    auto stretched = [&](int y, std::vector<uint32_t>& row, int& have) {
        if (have == y) return;
        stretch_columns(src + size_t(y) * size_t(sw), tx, 0, dw - 1, row.data());
        have = y;
    };
    int plain = -1;  // the source row the previous target row copied, if any
    for (int j = 0; j < dh; ++j) {
        const RowTap& t = ty[size_t(j)];
        uint32_t* d = dst + size_t(j) * width;
        if (t.wa == 256 || t.wb == 256) {
            const int y = t.wa == 256 ? t.a : t.b;
            if (plain == y)
                std::copy(d - width, d, d);
            else
                stretch_columns(src + size_t(y) * size_t(sw), tx, 0, dw - 1, d);
            plain = y;
            continue;
        }
        plain = -1;
        if (t.wa == 0 || t.wb == 0) {
            // One row, dimmed (a scanline of the VGA look).
            const int y = t.wb == 0 ? t.a : t.b;
            if (have_b == y && have_a != y) {
                std::swap(row_a, row_b);
                std::swap(have_a, have_b);
            }
            stretched(y, row_a, have_a);
            dim_row(row_a.data(), d, dw, t.wb == 0 ? t.wa : t.wb, kXrgbAlpha);
            continue;
        }
        if (have_b == t.a && have_a != t.a) {
            std::swap(row_a, row_b);
            std::swap(have_a, have_b);
        }
        stretched(t.a, row_a, have_a);
        stretched(t.b, row_b, have_b);
        blend_row(row_a.data(), row_b.data(), d, dw, t.wa, t.wb, kXrgbAlpha);
    }
}

void FrameScaler::configure(int sw, int sh, int dw, int dh, Look look, PixelOrder order) {
    sw_ = std::max(1, sw);
    sh_ = std::max(1, sh);
    dw_ = std::max(1, dw);
    dh_ = std::max(1, dh);
    look_ = look_for_height(look, dh_);
    tx_ = taps(sw_, dw_);
    ty_ = row_taps(sh_, dh_, look_);
    // Where both cells come from the same source pixel there is nothing to
    // blend (the blend of a colour with itself is that colour): a plain copy.
    for (Tap& tap : tx_)
        if (tap.a == tap.b) tap.weight = 0;
    for (RowTap& tap : ty_)
        if (tap.a == tap.b) {
            tap.wa = uint16_t(tap.wa + tap.wb);
            tap.wb = 0;
        }
    // Target column i reads source columns a..b, both non-decreasing in i.
    // A change in source columns x0..x1 reaches the target columns from the
    // first whose b >= x0 to the last whose a <= x1.
    column_first_.assign(size_t(sw_), dw_);
    column_last_.assign(size_t(sw_), -1);
    for (int i = 0, x = 0; i < dw_; ++i)
        for (; x < sw_ && x <= tx_[size_t(i)].b; ++x) column_first_[size_t(x)] = i;
    for (int i = dw_ - 1, x = sw_ - 1; i >= 0; --i)
        for (; x >= 0 && x >= tx_[size_t(i)].a; --x) column_last_[size_t(x)] = i;
    if (order != pixels_.order()) pixels_ = ScreenPixels(order);
    pixels_.forget();
    alpha_ = alpha_bits(order);
    whole_on_change_ = sh_ > 240;
    whole_factor_ = dw_ % sw_ == 0 ? dw_ / sw_ : 0;
    for (int i = 0; whole_factor_ && i < dw_; ++i)
        if (tx_[size_t(i)].a != i / whole_factor_ || tx_[size_t(i)].weight != 0) whole_factor_ = 0;
    stretched_.assign(size_t(dw_) * (whole_on_change_ ? 2 : sh_), 0);
    row_changed_.assign(size_t(sh_), ColumnSpan{});
}

void FrameScaler::stretch_row(int y, int x0, int x1) {
    const ColumnSpan span{column_first_[size_t(x0)], column_last_[size_t(x1)]};
    if (span.empty()) return;
    row_changed_[size_t(y)] = span;
    if (whole_on_change_) return;  // stretched when drawn
    const uint32_t* s = pixels_.row(y);
    uint32_t* h = stretched_.data() + size_t(y) * dw_;
    if (whole_factor_) {
        for (int x = x0; x <= x1; ++x) std::fill_n(h + size_t(x) * whole_factor_, whole_factor_, s[x]);
    } else {
        stretch_columns(s, tx_, span.first, span.last, h);
    }
}

const uint32_t* FrameScaler::stretched(int y, bool& one_colour) {
    one_colour = false;
    if (!whole_on_change_) return stretched_.data() + size_t(y) * dw_;
    // A text screen's rows are stretched as the target rows come to them,
    // two at a time; rows come in order, so the slot of the lower row is free.
    int k = stretched_rows_[0] == y ? 0 : stretched_rows_[1] == y ? 1 : -1;
    if (k < 0) {
        k = stretched_rows_[0] < stretched_rows_[1] ? 0 : 1;
        stretched_one_colour_[k] = stretch_columns(pixels_.row(y), tx_, 0, dw_ - 1, stretched_.data() + size_t(k) * dw_);
        stretched_rows_[k] = y;
    }
    one_colour = stretched_one_colour_[k];
    return stretched_.data() + size_t(k) * dw_;
}

bool FrameScaler::draw(const Snapshot& shot, uint32_t* dst, int dst_pitch, std::vector<PixelRect>& changed) {
    if (shot.width != sw_ || shot.height != sh_) configure(shot.width, shot.height, dw_, dh_, look_, pixels_.order());
    changed.clear();
    if (!pixels_.take(shot)) return false;
    bool any = false;  // a change in columns no target column reads is none
    for (int y = 0; y < sh_; ++y) {
        row_changed_[size_t(y)] = ColumnSpan{};
        const ColumnSpan c = pixels_.changed(y);
        if (!c.empty()) stretch_row(y, c.first, c.last);
        any = any || !row_changed_[size_t(y)].empty();
    }
    if (!any) return false;
    // A text screen that changed is drawn whole.
    if (whole_on_change_) {
        for (ColumnSpan& s : row_changed_) s = {0, dw_ - 1};
        stretched_rows_[0] = stretched_rows_[1] = -1;
    }
    TargetRows rows(changed);
    for (int j = 0; j < dh_; ++j) {
        const ColumnSpan span = target_span(ty_[size_t(j)]);
        if (span.empty()) {
            rows.skip();
            continue;
        }
        draw_row(ty_[size_t(j)], span, reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + size_t(j) * dst_pitch));
        rows.add(j, span);
    }
    rows.skip();
    return true;
}

ColumnSpan FrameScaler::target_span(const RowTap& t) const {
    const ColumnSpan a = t.wa > 0 ? row_changed_[size_t(t.a)] : ColumnSpan{};
    const ColumnSpan b = t.wb > 0 ? row_changed_[size_t(t.b)] : ColumnSpan{};
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.first, b.first), std::max(a.last, b.last)};
}

void FrameScaler::draw_row(const RowTap& t, ColumnSpan span, uint32_t* d) {
    bool one_a = false, one_b = false;
    const uint32_t* ha = t.wa > 0 ? stretched(t.a, one_a) + span.first : nullptr;
    const uint32_t* hb = t.wb > 0 ? stretched(t.b, one_b) + span.first : nullptr;
    // Rows of one colour make a row of one colour: its first pixel is made
    // as any other, the rest are filled with it.
    const bool one_colour = (!ha || one_a) && (!hb || one_b);
    const int n = span.last - span.first + 1;
    d += span.first;
    draw_pixels(t, ha, hb, d, one_colour ? 1 : n);
    if (one_colour) std::fill(d + 1, d + n, d[0]);
}

void FrameScaler::draw_pixels(const RowTap& t, const uint32_t* ha, const uint32_t* hb, uint32_t* d, int n) const {
    if (t.wa == 256)
        std::copy(ha, ha + n, d);
    else if (t.wb == 256)
        std::copy(hb, hb + n, d);
    else if (t.wb == 0)
        dim_row(ha, d, n, t.wa, alpha_);
    else if (t.wa == 0)
        dim_row(hb, d, n, t.wb, alpha_);
    else
        blend_row(ha, hb, d, n, t.wa, t.wb, alpha_);
}

void FrameScaler::TargetRows::add(int row, ColumnSpan span) {
    if (!open_) {
        run_ = {span.first, row, span.last - span.first + 1, 0};
        open_ = true;
    } else {
        const int last = std::max(run_.x + run_.w - 1, span.last);
        run_.x = std::min(run_.x, span.first);
        run_.w = last - run_.x + 1;
    }
    end_ = row + 1;
}

void FrameScaler::TargetRows::skip() {
    if (!open_) return;
    run_.h = end_ - run_.y;
    out_.push_back(run_);
    open_ = false;
}

}  // namespace host

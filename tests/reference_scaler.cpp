#include "reference_scaler.h"

#include <algorithm>
#include <cmath>

namespace reference {
namespace {

// The VGA tube's brightness at a point of a scanline, from 0 (its top) to
// 1: full within a fifth of a scanline of the beam's core, which lies a
// quarter down; a fifth (the gap) half a scanline from it; a raised cosine
// between.
double tube(double phase) {
    const double pi = std::acos(-1.0);
    double from_core = std::fabs(phase - 0.25);
    if (from_core > 0.5) from_core = 1.0 - from_core;
    if (from_core <= 0.2) return 1.0;
    const double t = (from_core - 0.2) / 0.3;
    return 0.2 + 0.8 * (1.0 + std::cos(pi * t)) / 2.0;
}

}  // namespace

std::vector<RowWeights> row_weights(int sh, int dh, host::Look look) {
    std::vector<RowWeights> rows(static_cast<size_t>(dh));
    if (look == host::Look::Vga && dh >= 800) {
        const int per_line = sh <= 240 ? 2 : 1;
        const double scanlines = double(sh) * per_line;
        for (int j = 0; j < dh; ++j) {
            const double top = j * scanlines / dh, height = scanlines / dh;
            RowWeights& r = rows[size_t(j)];
            r.a = r.b = std::min(sh - 1, int(std::floor(top)) / per_line);
            double wa = 0, wb = 0;
            for (int k = 0; k < 64; ++k) {
                const double at = top + (k + 0.5) * height / 64;
                const int line = std::min(sh - 1, int(std::floor(at)) / per_line);
                const double seen = tube(at - std::floor(at)) / 64;
                if (line == r.a) {
                    wa += seen;
                } else {
                    r.b = line;
                    wb += seen;
                }
            }
            r.wb = int(std::lround(wb * 256));
            r.wa = std::min(int(std::lround(wa * 256)), 256 - r.wb);
        }
        return rows;
    }
    const int factor = std::max(1, dh / sh);
    const int cells = sh * factor;
    for (int j = 0; j < dh; ++j) {
        const double u = std::clamp((j + 0.5) * cells / dh - 0.5, 0.0, double(cells - 1));
        const int cell = int(std::floor(u));
        const int w = int(std::lround((u - cell) * 256));
        rows[size_t(j)] = {cell / factor, std::min(cell + 1, cells - 1) / factor, 256 - w, w};
    }
    return rows;
}

void scale_rgb(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh, host::Look look) {
    // Target column i lies at u in the widened row (sw * factor cells); it
    // takes the cells on either side of u, each standing for its source pixel.
    const int factor = std::max(1, dw / sw);
    const int cells = sw * factor;
    const size_t columns = static_cast<size_t>(dw);
    std::vector<int> left(columns), right(columns), weight(columns);
    for (int i = 0; i < dw; ++i) {
        const double u = std::clamp((i + 0.5) * cells / dw - 0.5, 0.0, double(cells - 1));
        const int cell = int(std::floor(u));
        left[size_t(i)] = cell / factor;
        right[size_t(i)] = std::min(cell + 1, cells - 1) / factor;
        weight[size_t(i)] = int(std::lround((u - cell) * 256));
    }
    // Every source row stretched across, then each target row from two of them.
    const size_t row_bytes = columns * 3;
    std::vector<uint8_t> across(size_t(sh) * row_bytes);
    for (int y = 0; y < sh; ++y) {
        const uint8_t* in = src + size_t(y) * size_t(sw) * 3;
        uint8_t* out = across.data() + size_t(y) * row_bytes;
        for (size_t i = 0; i < columns; ++i) {
            const uint8_t* a = in + left[i] * 3;
            const uint8_t* b = in + right[i] * 3;
            const int w = weight[i];
            for (int c = 0; c < 3; ++c) out[i * 3 + c] = uint8_t((a[c] * (256 - w) + b[c] * w + 128) >> 8);
        }
    }
    const std::vector<RowWeights> rows = row_weights(sh, dh, look);
    for (int j = 0; j < dh; ++j) {
        const RowWeights& t = rows[size_t(j)];
        const uint8_t* a = across.data() + size_t(t.a) * row_bytes;
        const uint8_t* b = across.data() + size_t(t.b) * row_bytes;
        uint8_t* out = dst + size_t(j) * row_bytes;
        for (size_t k = 0; k < row_bytes; ++k) out[k] = uint8_t((a[k] * t.wa + b[k] * t.wb + 128) >> 8);
    }
}

void snapshot_rgb(const host::Snapshot& s, std::vector<uint8_t>& rgb) {
    if (!s.graphics) {
        rgb = s.pixels;
        return;
    }
    rgb.resize(s.pixels.size() * 3);
    for (size_t i = 0; i < s.pixels.size(); ++i)
        std::copy_n(s.palette + s.pixels[i] * 3, 3, rgb.begin() + std::ptrdiff_t(i * 3));
}

}  // namespace reference

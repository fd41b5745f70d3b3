#include "host/scaler.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

// For each target column (or row): the two prescaled-source cells it lies
// between, mapped back to source pixels, and the weight of the second.
struct Tap {
    int a;
    int b;
    int weight;  // 0..256
};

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

}  // namespace

void scale_rgb(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh) {
    const std::vector<Tap> tx = taps(sw, dw);
    const std::vector<Tap> ty = taps(sh, dh);
    std::vector<uint8_t> row_a(size_t(dw) * 3), row_b(size_t(dw) * 3);
    auto stretch_row = [&](int y, std::vector<uint8_t>& out) {
        const uint8_t* s = src + size_t(y) * sw * 3;
        for (int x = 0; x < dw; ++x) {
            const Tap& t = tx[size_t(x)];
            for (int c = 0; c < 3; ++c)
                out[size_t(x) * 3 + c] =
                    uint8_t((s[t.a * 3 + c] * (256 - t.weight) + s[t.b * 3 + c] * t.weight + 128) >> 8);
        }
    };
    int have_a = -1, have_b = -1;
    for (int y = 0; y < dh; ++y) {
        const Tap& t = ty[size_t(y)];
        if (have_a != t.a) {
            if (have_b == t.a) {
                std::swap(row_a, row_b);
                std::swap(have_a, have_b);
            } else {
                stretch_row(t.a, row_a);
                have_a = t.a;
            }
        }
        if (have_b != t.b) {
            stretch_row(t.b, row_b);
            have_b = t.b;
        }
        uint8_t* d = dst + size_t(y) * dw * 3;
        for (int i = 0; i < dw * 3; ++i)
            d[i] = uint8_t((row_a[size_t(i)] * (256 - t.weight) + row_b[size_t(i)] * t.weight + 128) >> 8);
    }
}

void snapshot_rgb(const Snapshot& s, std::vector<uint8_t>& rgb) {
    if (!s.graphics) {
        rgb = s.pixels;
        return;
    }
    rgb.resize(size_t(s.width) * s.height * 3);
    for (size_t i = 0; i < s.pixels.size(); ++i) {
        const uint8_t* p = s.palette + s.pixels[i] * 3;
        rgb[i * 3] = p[0];
        rgb[i * 3 + 1] = p[1];
        rgb[i * 3 + 2] = p[2];
    }
}

}  // namespace host

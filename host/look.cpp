#include "host/look.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The beam's core is brightest a quarter down the scanline, so that with two
// rows of pixels per scanline one row shows the core and one the gap.
constexpr double kCorePhase = 0.25;
constexpr double kCoreHalfWidth = 0.2;  // fully bright this far from the core
constexpr double kGap = 0.2;            // the gap's brightness

}  // namespace

std::optional<Look> parse_look(const std::string& name) {
    if (name == "crisp") return Look::Crisp;
    if (name == "vga") return Look::Vga;
    return std::nullopt;
}

const char* look_name(Look look) { return look == Look::Vga ? "vga" : "crisp"; }

double scanline_brightness(double phase) {
    double d = std::fabs(phase - std::floor(phase) - kCorePhase);
    d = std::min(d, 1.0 - d);  // the distance to the nearest core, 0 to 0.5
    if (d <= kCoreHalfWidth) return 1.0;
    const double t = (d - kCoreHalfWidth) / (0.5 - kCoreHalfWidth);
    return kGap + (1.0 - kGap) * 0.5 * (1.0 + std::cos(kPi * t));
}

std::vector<RowTap> row_taps(int src, int dst, Look look) {
    src = std::max(1, src);
    dst = std::max(1, dst);
    std::vector<RowTap> t(static_cast<size_t>(dst));
    if (look_for_height(look, dst) == Look::Crisp) {
        // An integer prescale to `mid` rows, then a linear stretch.
        const int factor = std::max(1, dst / src);
        const int mid = src * factor;
        for (int i = 0; i < dst; ++i) {
            double u = (i + 0.5) * mid / dst - 0.5;
            u = std::clamp(u, 0.0, double(mid - 1));
            const int m0 = int(std::floor(u));
            const int m1 = std::min(m0 + 1, mid - 1);
            const int w = int(std::lround((u - m0) * 256));
            t[size_t(i)] = {m0 / factor, m1 / factor, uint16_t(256 - w), uint16_t(w)};
        }
        return t;
    }
    // Mode 13h's 200 lines are scanned twice; 400-line text is scanned once.
    const int per_line = src <= 240 ? 2 : 1;
    const int scanlines = src * per_line;
    // Each target row sees the tube over its own height: the brightness
    // averaged over many points, shared out between the (at most two)
    // source lines it covers.
    constexpr int kSamples = 64;
    for (int i = 0; i < dst; ++i) {
        const double top = double(i) * scanlines / dst;
        const double height = double(scanlines) / dst;
        const int first = std::min(src - 1, int(top) / per_line);
        double wa = 0, wb = 0;
        int second = first;
        for (int k = 0; k < kSamples; ++k) {
            const double s = top + (k + 0.5) * height / kSamples;
            const int line = std::min(src - 1, int(s) / per_line);
            const double b = scanline_brightness(s - std::floor(s)) / kSamples;
            if (line == first) {
                wa += b;
            } else {
                second = line;
                wb += b;
            }
        }
        int ia = int(std::lround(wa * 256)), ib = int(std::lround(wb * 256));
        if (ia + ib > 256) ia = 256 - ib;
        t[size_t(i)] = {first, second, uint16_t(ia), uint16_t(ib)};
    }
    return t;
}

ContentRect fit_content(int w, int h, int aspect_w, int aspect_h) {
    ContentRect r;
    if (w <= 0 || h <= 0 || aspect_w <= 0 || aspect_h <= 0) return r;
    if (int64_t(w) * aspect_h >= int64_t(h) * aspect_w) {
        r.h = h;
        r.w = int((int64_t(h) * aspect_w * 2 + aspect_h) / (2 * int64_t(aspect_h)));
    } else {
        r.w = w;
        r.h = int((int64_t(w) * aspect_h * 2 + aspect_w) / (2 * int64_t(aspect_w)));
    }
    r.w = std::clamp(r.w, 1, w);
    r.h = std::clamp(r.h, 1, h);
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

}  // namespace host

// The page's icon: the picture decoded by the show's own loader, and the
// middle of it averaged into 16x16 pixels.
#include "content/icon.h"

#include <algorithm>
#include <array>

#include "graphics/pages.h"
#include "picture/gif.h"
#include "picture/lzw.h"
#include "picture/plot.h"
#include "picture/resource.h"
#include "platform/dos_file.h"
#include "platform/host.h"

namespace content {
namespace {

constexpr int kIconSide = 16;
// The name the icon's picture is served under to the loader.
constexpr const char* kIconFile = "icon.gif";

void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, unsigned v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

bool DecodeGif(std::span<const uint8_t> gif, GifPixels& out) {
    // A machine just started, with only the loader's file on it: the
    // BackPage all 0 as the drawing page, the picture served from memory.
    pc::reset();
    InitGraphics();
    SelectDrawPage(true);
    pc::files_serve(kIconFile, std::vector<uint8_t>(gif.begin(), gif.end()));
    pc::DosFile file;
    GifScreen screen = {};
    GifImage image = {};
    GifPalette colors = {};
    const bool read = OpenResource(file, kIconFile, 0) == 0 && ReadGifScreen(file, screen, colors) == 0 &&
                      ReadGifImage(file, image) == 0;
    bool placed = false;
    if (read) {
        ResetPixelCursor(image);
        DecodeGifImage(file, screen, image);
        placed = CursorX != image.Left || CursorY != image.Top || Pass != 0;
    }
    CloseResource(file);
    pc::files_serve(kIconFile, {});
    out.width = std::min<int>(screen.ScreenWidth, PageWidth);
    out.height = std::min<int>(screen.ScreenHeight, PageHeight);
    if (!read || !placed || out.width < 1 || out.height < 1) return false;
    out.pixels.clear();
    out.pixels.reserve(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        out.pixels.insert(out.pixels.end(), BackPage + size_t(y) * PageWidth, BackPage + size_t(y) * PageWidth + out.width);
    std::copy_n(colors.rgb, out.palette.size(), out.palette.begin());
    return true;
}

std::vector<uint8_t> MiddleSquareRgb(const GifPixels& d, int side) {
    // The square in the middle: on the 4:3 screen the picture's height
    // covers three quarters of its width.
    const int across = std::max(1, d.width * 3 / 4);
    const int x0 = (d.width - across) / 2;
    // Each entry's red, green and blue in one word, 21 bits apart: a run of
    // a row adds up at most 320 x 255 in each part, so none spills over,
    // and a pixel costs one look-up.
    constexpr int kPart = 21;
    constexpr uint64_t kMask = (uint64_t(1) << kPart) - 1;
    std::array<uint64_t, 256> packed{};
    for (size_t e = 0; e < packed.size(); ++e)
        packed[e] = uint64_t(d.palette[3 * e]) | uint64_t(d.palette[3 * e + 1]) << kPart |
                    uint64_t(d.palette[3 * e + 2]) << (2 * kPart);
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(side) * size_t(side) * 3);
    for (int row = 0; row < side; ++row) {
        const int y0 = row * d.height / side, y1 = std::max(y0 + 1, (row + 1) * d.height / side);
        for (int col = 0; col < side; ++col) {
            const int xa = x0 + col * across / side, xb = std::max(xa + 1, x0 + (col + 1) * across / side);
            uint64_t sum[3] = {};
            for (int y = y0; y < y1; ++y) {
                const uint8_t* p = d.pixels.data() + size_t(y) * size_t(d.width) + size_t(xa);
                uint64_t run = 0;
                for (const uint8_t* end = p + (xb - xa); p != end; ++p) run += packed[*p];
                for (int k = 0; k < 3; ++k) sum[k] += run >> (k * kPart) & kMask;
            }
            const uint64_t n = uint64_t(y1 - y0) * uint64_t(xb - xa);
            for (int k = 0; k < 3; ++k) rgb.push_back(uint8_t((sum[k] + n / 2) / n));
        }
    }
    return rgb;
}

std::vector<uint8_t> PictureIcon(std::span<const uint8_t> gif) {
    GifPixels d;
    if (!DecodeGif(gif, d)) return {};
    return IconOf(d);
}

std::vector<uint8_t> IconOf(const GifPixels& d) {
    const std::vector<uint8_t> rgb = MiddleSquareRgb(d, kIconSide);
    std::vector<uint8_t> ico;
    Put16(ico, 0);
    Put16(ico, 1);  // an icon
    Put16(ico, 1);  // of one image
    const unsigned pixels = kIconSide * kIconSide * 3, mask = kIconSide * 4;
    ico.insert(ico.end(), {uint8_t(kIconSide), uint8_t(kIconSide), 0, 0});
    Put16(ico, 1);
    Put16(ico, 24);
    Put32(ico, 40 + pixels + mask);
    Put32(ico, 22);
    // The bitmap: its header (twice the height: the mask below the colours),
    // rows from the bottom up, blue, green, red; then the mask, all opaque.
    Put32(ico, 40);
    Put32(ico, kIconSide);
    Put32(ico, 2 * kIconSide);
    Put16(ico, 1);
    Put16(ico, 24);
    for (int i = 0; i < 6; ++i) Put32(ico, i == 1 ? pixels + mask : 0);
    for (int row = kIconSide - 1; row >= 0; --row)
        for (int col = 0; col < kIconSide; ++col)
            for (int k = 2; k >= 0; --k) ico.push_back(rgb[(size_t(row) * kIconSide + size_t(col)) * 3 + size_t(k)]);
    ico.insert(ico.end(), mask, 0);
    return ico;
}

}  // namespace content

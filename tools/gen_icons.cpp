// gen-icons PICTURE.gif OUT_DIR SIDE...
//
// Draws the desktop icons from the show's picture: for each SIDE, OUT_DIR/
// zorvex-SIDE.png, a square of SIDE pixels showing the middle of the
// picture as the 4:3 screen shows it (its height covers three quarters of
// its width there). Each icon pixel is the area-weighted mean of the
// picture's pixels it covers, so small icons are smooth and large ones
// sharp-edged blocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/page.h"
#include "files/input.h"
#include "files/output.h"
#include "host/png.h"

namespace {

// How much of the picture's cell [cell, cell+1) lies in [from, to).
double overlap(int cell, double from, double to) {
    return std::max(0.0, std::min(to, cell + 1.0) - std::max(from, double(cell)));
}

std::vector<uint8_t> icon_rgb(const content::GifPixels& picture, int side) {
    const double across = picture.width * 3.0 / 4.0;
    const double left = (picture.width - across) / 2.0;
    const double step_x = across / side, step_y = double(picture.height) / side;
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(side) * size_t(side) * 3);
    for (int row = 0; row < side; ++row) {
        const double y0 = row * step_y, y1 = y0 + step_y;
        for (int col = 0; col < side; ++col) {
            const double x0 = left + col * step_x, x1 = x0 + step_x;
            double sum[3] = {}, weight = 0;
            for (int y = int(y0); y < std::min(picture.height, int(std::ceil(y1))); ++y) {
                const double wy = overlap(y, y0, y1);
                for (int x = int(x0); x < std::min(picture.width, int(std::ceil(x1))); ++x) {
                    const double w = wy * overlap(x, x0, x1);
                    const uint8_t* c = &picture.palette[3 * size_t(picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)])];
                    for (int k = 0; k < 3; ++k) sum[k] += w * c[k];
                    weight += w;
                }
            }
            for (double s : sum) rgb.push_back(uint8_t(std::lround(weight > 0 ? s / weight : 0)));
        }
    }
    return rgb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: gen-icons PICTURE.gif OUT_DIR SIDE...\n");
        return 2;
    }
    std::string error;
    auto gif = files::read_file(argv[1], error);
    content::GifPixels picture;
    if (!gif || !content::DecodeGif(*gif, picture) || picture.width < 4 || picture.height < 1) {
        std::fprintf(stderr, "gen-icons: %s: %s\n", argv[1], gif ? "not a picture in the show's layout" : error.c_str());
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        if (side < 1 || side > 1024) {
            std::fprintf(stderr, "gen-icons: a side from 1 to 1024, not %s\n", argv[i]);
            return 2;
        }
        const std::vector<uint8_t> png = host::encode_png_rgb(side, side, icon_rgb(picture, side).data());
        const std::string out = std::string(argv[2]) + "/zorvex-" + argv[i] + ".png";
        if (!files::write_file(out, png, error)) {
            std::fprintf(stderr, "gen-icons: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

// gen-icons PICTURE.gif OUT_DIR SIDE...
//
// Draws the desktop icons from the show's picture: for each SIDE, OUT_DIR/
// zorvex-SIDE.png, a square of SIDE pixels showing the middle of the
// picture as the 4:3 screen shows it (its height covers three quarters of
// its width there), drawn as the page's own icon is (content's
// MiddleSquareRgb): small icons are the means of the pixels they cover,
// large ones sharp-edged blocks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/page.h"
#include "files/input.h"
#include "files/output.h"
#include "host/png.h"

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
        const std::vector<uint8_t> png = host::encode_png_rgb(side, side, content::MiddleSquareRgb(picture, side).data());
        const std::string out = std::string(argv[2]) + "/zorvex-" + argv[i] + ".png";
        if (!files::write_file(out, png, error)) {
            std::fprintf(stderr, "gen-icons: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

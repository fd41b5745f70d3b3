// Arbitrary bytes as the picture of a page's icon: decoded by the show's
// own picture loader, as the page's icon takes it, and the icon drawn from
// it. Besides what the sanitizers see, a picture that decodes has its
// screen's size (at most the page's) and gives an icon of one 16x16 image;
// one that does not gives none.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "content/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> gif(data, size);
    content::GifPixels pixels;
    const bool decoded = content::DecodeGif(gif, pixels);
    if (decoded && (pixels.width < 1 || pixels.width > 320 || pixels.height < 1 || pixels.height > 200 ||
                    pixels.pixels.size() != size_t(pixels.width) * size_t(pixels.height)))
        std::abort();
    // PictureIcon is DecodeGif and then IconOf.
    const auto icon = decoded ? content::IconOf(pixels) : std::vector<uint8_t>{};
    if (icon.size() != (decoded ? 22u + 40 + 16 * 16 * 3 + 16 * 4 : 0u)) std::abort();
    return 0;
}

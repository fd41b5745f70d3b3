// Arbitrary bytes as the picture of a page's icon: the content side's GIF
// decoder and the icon drawn from it. Besides what the sanitizers see, a
// picture that decodes has its screen's size and gives an icon of one
// 16x16 image; one that does not gives none.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "content/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> gif(data, size);
    content::GifPixels pixels;
    const bool decoded = content::DecodeGif(gif, pixels);
    if (decoded && pixels.pixels.size() != size_t(pixels.width) * size_t(pixels.height)) std::abort();
    const auto icon = content::PictureIcon(gif);
    if (icon.size() != (decoded ? 22u + 40 + 16 * 16 * 3 + 16 * 4 : 0u)) std::abort();
    return 0;
}

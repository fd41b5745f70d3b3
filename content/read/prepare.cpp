/*
 * Turns a picture file into the GIF bytes held by a PreparedPicture. The file is decoded first in
 * either case, which fills in the source's format, orientation and size. A GIF that passes the
 * layout check under default framing is then copied; anything else is fitted and quantised, and
 * only that path sets `converted`.
 */
#include "content/read/prepare.h"

#include <new>
#include <optional>
#include <set>

#include "content/container.h"
#include "content/picture.h"
#include "content/read/read.h"
#include "content/show_gif.h"

namespace content {
namespace {

int DistinctColors(const uint8_t* pixels, size_t count, int channels) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + i * channels;
        // A pixel's first three bytes make the key, so 255, 128, 0 gives 0xFF8000; a fourth byte
        // such as alpha is ignored.
        seen.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    return int(seen.size());
}

}  // namespace

bool PreparePicture(const std::vector<uint8_t>& file, PreparedPicture& out, std::string& error,
                    const Framing& framing) {
    Picture image;
    out = PreparedPicture{};
    if (!ReadPicture(file, image, error)) return false;
    out.format = PictureFormatName(image.format);
    out.orientation = image.orientation;
    out.source_width = image.width;
    out.source_height = image.height;
    std::string why;
    // The layout check stops at the image descriptor, so this path relies on ReadPicture having
    // decoded the pixel data above.
    if (framing == Framing{} && IsReaderLayout(file, why)) {
        // Used as it is, up to its trailer.
        std::optional<size_t> length = container::GifLength(file);
        if (!length) {
            error = "the GIF picture is cut short";
            return false;
        }
        out.gif.assign(file.begin(), file.begin() + long(*length));
        out.colors = DistinctColors(image.rgba.data(), size_t(image.width) * image.height, 4);
        return true;
    }
    std::vector<uint8_t> rgb = FitPicture(image.rgba.data(), image.width, image.height, framing);
    if (rgb.empty()) throw std::bad_alloc();  // the picture has pixels: the resampler had no room
    image.rgba = {};
    bool out_of_memory = false;
    out.gif = QuantiseToReaderGif(rgb, out.colors, error, &out_of_memory);
    if (out_of_memory) throw std::bad_alloc();
    if (out.gif.empty()) {
        error = "cannot write the picture: " + error;
        return false;
    }
    out.converted = true;
    return true;
}

}  // namespace content

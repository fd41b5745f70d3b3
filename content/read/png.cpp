// PNG through libpng: every bit depth and colour type to 8-bit RGBA,
// interlaced or not. The image rows are all the reader needs: a file that
// ends after its image data (no IEND) is read.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include "content/read/formats.h"

namespace content::read {
namespace {

struct Source : MemoryFile {
    std::string message;  // the first error libpng or the source reported
    std::unique_ptr<PixelBuffer> pixels;  // the rows while they are decoded
};

void OnError(png_structp png, png_const_charp message) {
    auto* src = static_cast<Source*>(png_get_error_ptr(png));
    if (src->message.empty()) src->message = OneLine(message ? message : "");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep data, size_t length) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (src->Take(data, length) < length) png_error(png, "the file ends early");
}

// Where the chunks say the file should end, walking their lengths from the
// signature up to the first one that runs past the file's end.
uint64_t AnnouncedLength(Bytes file) {
    uint64_t at = 8;
    while (at + 8 <= file.size()) {
        const uint8_t* p = file.data() + at;
        const uint64_t length = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
        const uint64_t end = at + 12 + length;
        if (end > file.size() || std::memcmp(p + 4, "IEND", 4) == 0) return end;
        at = end;
    }
    return at + 12;  // at least a chunk header and its check
}

struct Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Png() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

bool ReadPng(Bytes file, const PictureLimits& limits, Picture& out, std::string& error) {
    Source src;
    src.file = file;
    Png p;
    p.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, OnError, OnWarning);
    if (!p.png) {
        error = "the PNG reader could not start";
        return false;
    }
    p.info = png_create_info_struct(p.png);
    if (!p.info) {
        error = "the PNG reader could not start";
        return false;
    }
    std::vector<png_bytep> rows;
    // Everything the reader keeps of a picture is the pixels: text,
    // colour profiles and the like may not take more than this.
    png_set_chunk_malloc_max(p.png, 8 * 1024 * 1024);
    png_set_user_limits(p.png, limits.side, limits.side);
    png_set_read_fn(p.png, &src, ReadBytes);

    // The size from the IHDR chunk, before libpng is given anything.
    if (file.size() >= 24 && std::memcmp(file.data() + 12, "IHDR", 4) == 0) {
        auto be32 = [&](size_t at) {
            return int64_t(file[at]) << 24 | int64_t(file[at + 1]) << 16 | int64_t(file[at + 2]) << 8 | file[at + 3];
        };
        if (!CheckSize("PNG", be32(16), be32(20), limits, error)) return false;
    }
    volatile bool header_read = false;
    if (setjmp(png_jmpbuf(p.png))) {
        if (src.ran_out)
            error = "the PNG is truncated after " + Count(file.size(), "bytes") + " of the " +
                    Count(AnnouncedLength(file), "bytes") + " its chunks announce" +
                    (header_read ? ", in its image data" : ", before its image data");
        else
            error = "the PNG is damaged (" + (src.message.empty() ? std::string("libpng gives no reason") : src.message) +
                    ")";
        return false;
    }
    png_read_info(p.png, p.info);
    const png_uint_32 width = png_get_image_width(p.png, p.info);
    const png_uint_32 height = png_get_image_height(p.png, p.info);
    if (!CheckSize("PNG", width, height, limits, error)) return false;
    header_read = true;

    // To 8-bit RGBA: palettes and grey expanded, transparency to alpha,
    // 16 bits scaled down, an alpha channel added where there is none.
    png_set_expand(p.png);
    png_set_scale_16(p.png);
    png_set_gray_to_rgb(p.png);
    png_set_add_alpha(p.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(p.png);
    png_read_update_info(p.png, p.info);
    if (png_get_rowbytes(p.png, p.info) != size_t(width) * 4) {
        error = "the PNG has a pixel layout that cannot be read";
        return false;
    }
    src.pixels = std::make_unique<PixelBuffer>(size_t(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = src.pixels->data() + size_t(y) * width * 4;
    png_read_image(p.png, rows.data());
    // What follows the image data (more chunks, IEND) is not needed.
    out.width = int(width);
    out.height = int(height);
    src.pixels->CopyTo(out.rgba);
    return true;
}

}  // namespace content::read

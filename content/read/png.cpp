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

// Everything one reading keeps, owned by ReadPng's frame. libpng's errors
// jump back into Decode, a frame below, so what the reading learnt is all
// here, untouched by the jump, for the message and the cleaning up.
struct Reader : MemoryFile {
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }

    png_structp png = nullptr;
    png_infop info = nullptr;
    FirstMessage message;  // from libpng or the source
    bool header_read = false;
    bool out_of_memory = false;  // no room for the pixels
    png_uint_32 width = 0, height = 0;
    std::unique_ptr<PixelBuffer> pixels;  // the rows while they are decoded
    std::vector<png_bytep> rows;          // where each row goes in them
};

void OnError(png_structp png, png_const_charp message) {
    static_cast<Reader*>(png_get_error_ptr(png))->message.Note(message ? message : "");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep data, size_t length) {
    if (static_cast<Reader*>(png_get_io_ptr(png))->Take(data, length) < length) png_error(png, "the file ends early");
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

// libpng set up to read from memory, within the limits; false when it
// could not start.
bool Start(Reader& r, const PictureLimits& limits) {
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnError, OnWarning);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return false;
    // Everything the reader keeps of a picture is the pixels: text,
    // colour profiles and the like may not take more than this.
    png_set_chunk_malloc_max(r.png, 8 * 1024 * 1024);
    png_set_user_limits(r.png, limits.side, limits.side);
    png_set_read_fn(r.png, &r, ReadBytes);
    return true;
}

// The size from the IHDR chunk against the limits, before libpng is given
// anything.
bool CheckHeaderSize(Bytes file, const PictureLimits& limits, std::string& error) {
    if (file.size() < 24 || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return true;
    auto be32 = [&](size_t at) {
        return int64_t(file[at]) << 24 | int64_t(file[at + 1]) << 16 | int64_t(file[at + 2]) << 8 | file[at + 3];
    };
    return CheckSize("PNG", be32(16), be32(20), limits, error);
}

// Why libpng stopped, once it has jumped back.
std::string WhyItStopped(const Reader& r) {
    if (r.ran_out)
        return TruncatedAfter("PNG", r.file) + " of the " + Count(AnnouncedLength(r.file), "bytes") +
               " its chunks announce" + (r.header_read ? ", in its image data" : ", before its image data");
    return "the PNG is damaged (" + r.message.Or("libpng") + ")";
}

// The chunks up to the image data, the size against the limits, and
// libpng asked for 8-bit RGBA: palettes and grey expanded, transparency to
// alpha, 16 bits scaled down, an alpha channel added where there is none.
bool ReadHeader(Reader& r, const PictureLimits& limits, std::string& error) {
    png_read_info(r.png, r.info);
    r.width = png_get_image_width(r.png, r.info);
    r.height = png_get_image_height(r.png, r.info);
    if (!CheckSize("PNG", r.width, r.height, limits, error)) return false;
    r.header_read = true;
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != size_t(r.width) * 4) {
        error = "the PNG has a pixel layout that cannot be read";
        return false;
    }
    return true;
}

// Every row into the reader's pixels. What follows the image data (more
// chunks, IEND) is not needed. No room for them ends the reading through
// libpng's jump, as its own errors do (see PixelBuffer).
void ReadRows(Reader& r) {
    const size_t row_bytes = size_t(r.width) * 4;
    r.pixels = std::make_unique<PixelBuffer>(row_bytes * r.height, std::nothrow);
    if (!r.pixels->data()) {
        r.out_of_memory = true;
        png_longjmp(r.png, 1);
    }
    r.rows.resize(r.height);
    for (png_uint_32 y = 0; y < r.height; ++y) r.rows[y] = r.pixels->data() + size_t(y) * row_bytes;
    png_read_image(r.png, r.rows.data());
}

// The one frame libpng's errors jump back to. It keeps nothing of its own,
// and neither it nor a step it calls holds an object with a destructor
// while libpng runs: the jump skips nothing that needs undoing.
bool Decode(Reader& r, const PictureLimits& limits, std::string& error) {
    if (setjmp(png_jmpbuf(r.png))) {
        error = WhyItStopped(r);
        return false;
    }
    if (!ReadHeader(r, limits, error)) return false;
    ReadRows(r);
    return true;
}

}  // namespace

bool ReadPng(Bytes file, const PictureLimits& limits, Picture& out, std::string& error) {
    Reader r;
    r.file = file;
    if (!Start(r, limits)) {
        error = "the PNG reader could not start";
        return false;
    }
    if (!CheckHeaderSize(file, limits, error)) return false;
    if (!Decode(r, limits, error)) {
        if (r.out_of_memory) throw std::bad_alloc();
        return false;
    }
    out.width = int(r.width);
    out.height = int(r.height);
    r.pixels->CopyTo(out.rgba);
    return true;
}

}  // namespace content::read

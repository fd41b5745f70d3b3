// TIFF through libtiff: the first page, in any of the layouts libtiff's
// RGBA interface reads (grey, palette, RGB, CMYK, YCbCr; strips or tiles;
// uncompressed, LZW, Deflate, PackBits, JPEG, ...), turned upright by its
// Orientation tag.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "content/read/formats.h"

namespace content::read {
namespace {

// ran_out: truncated, the file ends before what it points to.
struct Source : MemoryFile {
    std::string message;  // libtiff's first error
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    return tmsize_t(static_cast<Source*>(handle)->Take(buffer, uint64_t(size < 0 ? 0 : size)));
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* src = static_cast<Source*>(handle);
    uint64_t base = whence == SEEK_CUR ? src->at : whence == SEEK_END ? src->file.size() : 0;
    src->at = base + offset;
    return src->at;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<Source*>(handle)->file.size(); }
// The file is in memory already: libtiff reads it as a mapped file.
int MapProc(thandle_t handle, void** base, toff_t* size) {
    auto* src = static_cast<Source*>(handle);
    *base = const_cast<uint8_t*>(src->file.data());
    *size = src->file.size();
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* src = static_cast<Source*>(user);
    if (src->message.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        src->message = OneLine(text);
    }
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffClose {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// Whether the file ends before its first directory: its offset in the
// header, then its count of entries.
bool HeaderCutShort(Bytes file) {
    if (file.size() < 16) return true;
    const bool le = file[0] == 'I';
    auto u16 = [&](size_t at) { return le ? file[at] | file[at + 1] << 8 : file[at] << 8 | file[at + 1]; };
    if (u16(2) == 43) return false;  // BigTIFF: let libtiff tell
    const uint64_t at = le ? uint64_t(file[4]) | uint64_t(file[5]) << 8 | uint64_t(file[6]) << 16 | uint64_t(file[7]) << 24
                           : uint64_t(file[4]) << 24 | uint64_t(file[5]) << 16 | uint64_t(file[6]) << 8 | file[7];
    if (at + 2 > file.size()) return true;
    return at + 2 + uint64_t(u16(size_t(at))) * 12 + 4 > file.size();
}

// Where the page's image data ends, from its strips or tiles.
uint64_t DataEnd(TIFF* tif) {
    uint64_t end = 0;
    const uint32_t count = TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < count; ++i) {
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &error);
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &error);
        if (!error) end = std::max(end, offset + bytes);
    }
    return end;
}

std::string Why(const Source& src, const char* where) {
    if (src.ran_out) return "the TIFF is truncated after " + Count(src.file.size(), "bytes") + ", " + where;
    return std::string("the TIFF is damaged ") + where + " (" +
           (src.message.empty() ? std::string("libtiff gives no reason") : src.message) + ")";
}

// The layout of a page in words: "CMYK, 5 samples of 16 bits".
std::string Layout(TIFF* tif) {
    uint16_t photometric = 0, bits = 0, samples = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    std::string kind = "photometric " + std::to_string(photometric);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        switch (photometric) {
            case PHOTOMETRIC_MINISWHITE:
            case PHOTOMETRIC_MINISBLACK: kind = "grey"; break;
            case PHOTOMETRIC_RGB: kind = "RGB"; break;
            case PHOTOMETRIC_PALETTE: kind = "palette"; break;
            case PHOTOMETRIC_SEPARATED: kind = "CMYK"; break;
            case PHOTOMETRIC_YCBCR: kind = "YCbCr"; break;
            case PHOTOMETRIC_CIELAB: kind = "CIE L*a*b*"; break;
            default: kind = "photometric " + std::to_string(photometric); break;
        }
    } else {
        kind = "no colour kind given";
    }
    return kind + ", " + std::to_string(samples) + (samples == 1 ? " sample" : " samples") + " of " +
           std::to_string(bits) + " bits";
}

}  // namespace

bool ReadTiff(Bytes file, const PictureLimits& limits, Picture& out, std::string& error) {
    Source src;
    src.file = file;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        error = "the TIFF reader could not start";
        return false;
    }
    // No one allocation of libtiff's beyond what a picture within the
    // limits needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(256) * 1024 * 1024);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &src);
    std::unique_ptr<TIFF, TiffClose> tif(TIFFClientOpenExt("picture", "r", &src, ReadProc, WriteProc, SeekProc,
                                                           CloseProc, SizeProc, MapProc, UnmapProc, options.get()));
    if (!tif) {
        src.ran_out = src.ran_out || HeaderCutShort(file);
        error = Why(src, "in its header");
        return false;
    }
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)) {
        error = "the TIFF has no picture size in its first page";
        return false;
    }
    if (!CheckSize("TIFF", width, height, limits, error)) return false;
    char why[1024] = {};
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tif.get(), why) || !TIFFRGBAImageBegin(&image, tif.get(), 1, why)) {
        error = "the TIFF has a layout that cannot be read (" + Layout(tif.get()) + ")";
        return false;
    }
    // The rows as stored, top first; the orientation is applied below, all
    // eight of them (libtiff's own turns only mirror).
    const int orientation = image.orientation >= 1 && image.orientation <= 8 ? image.orientation : 1;
    image.orientation = ORIENTATION_TOPLEFT;
    image.req_orientation = ORIENTATION_TOPLEFT;
    const size_t count = size_t(width) * height;
    auto buffer = std::make_unique<PixelBuffer>(count * 4);
    const uint32_t* raster = reinterpret_cast<const uint32_t*>(buffer->data());
    const int ok = TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(buffer->data()), width, height);
    TIFFRGBAImageEnd(&image);
    if (!ok) {
        const uint64_t end = DataEnd(tif.get());
        if (end > file.size()) {
            error = "the TIFF is truncated after " + Count(file.size(), "bytes") + " of the " + Count(end, "bytes") +
                    " its image data needs";
            return false;
        }
        error = Why(src, "in its image data");
        return false;
    }
    // libtiff hands over alpha multiplied in; the packer takes it apart.
    out.width = int(width);
    out.height = int(height);
    out.rgba.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = raster[i];
        const unsigned a = TIFFGetA(p);
        uint8_t* d = out.rgba.data() + i * 4;
        const unsigned c[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        for (int k = 0; k < 3; ++k) d[k] = uint8_t(a == 0 ? 0 : a == 255 ? c[k] : std::min(255u, (c[k] * 255 + a / 2) / a));
        d[3] = uint8_t(a);
    }
    buffer.reset();
    out.orientation = orientation;
    ApplyOrientation(orientation, out.rgba, out.width, out.height);
    return true;
}

}  // namespace content::read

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
    FirstMessage message;  // libtiff's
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
    if (src->message.text.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        src->message.Note(text);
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
    if (src.ran_out) return TruncatedAfter("TIFF", src.file) + ", " + where;
    return std::string("the TIFF is damaged ") + where + " (" + src.message.Or("libtiff") + ")";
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

// libtiff's handle on the file and the options it was opened with; the
// handle is closed first.
struct Tiff {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options;
    std::unique_ptr<TIFF, TiffClose> tif;
};

// The file opened from memory, its first directory read; false, `error`
// saying why, when libtiff could not start or refused the header.
bool Open(Source& src, Tiff& t, std::string& error) {
    t.options.reset(TIFFOpenOptionsAlloc());
    if (!t.options) {
        error = "the TIFF reader could not start";
        return false;
    }
    // No one allocation of libtiff's beyond what a picture within the
    // limits needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(t.options.get(), tmsize_t(256) * 1024 * 1024);
    TIFFOpenOptionsSetErrorHandlerExtR(t.options.get(), OnError, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(t.options.get(), OnWarning, &src);
    t.tif.reset(TIFFClientOpenExt("picture", "r", &src, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                  UnmapProc, t.options.get()));
    if (!t.tif) {
        src.ran_out = src.ran_out || HeaderCutShort(src.file);
        error = Why(src, "in its header");
        return false;
    }
    return true;
}

// The first page's size, against the limits.
bool ReadSize(TIFF* tif, const PictureLimits& limits, uint32_t& width, uint32_t& height, std::string& error) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
        error = "the TIFF has no picture size in its first page";
        return false;
    }
    return CheckSize("TIFF", width, height, limits, error);
}

// The page's pixels as libtiff gives them, rows as stored, top first, in
// `raster`; its orientation tag in `orientation`, applied later, all eight
// of them (libtiff's own turns only mirror).
bool ReadRaster(const Source& src, TIFF* tif, uint32_t width, uint32_t height,
                std::unique_ptr<PixelBuffer>& raster, int& orientation, std::string& error) {
    char why[1024] = {};
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tif, why) || !TIFFRGBAImageBegin(&image, tif, 1, why)) {
        error = "the TIFF has a layout that cannot be read (" + Layout(tif) + ")";
        return false;
    }
    orientation = image.orientation >= 1 && image.orientation <= 8 ? image.orientation : 1;
    image.orientation = ORIENTATION_TOPLEFT;
    image.req_orientation = ORIENTATION_TOPLEFT;
    raster = std::make_unique<PixelBuffer>(size_t(width) * height * 4);
    const int ok = TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(raster->data()), width, height);
    TIFFRGBAImageEnd(&image);
    if (ok) return true;
    const uint64_t end = DataEnd(tif);
    if (end > src.file.size())
        error = TruncatedAfter("TIFF", src.file) + " of the " + Count(end, "bytes") + " its image data needs";
    else
        error = Why(src, "in its image data");
    return false;
}

// libtiff hands over alpha multiplied in; the packer takes it apart.
void Unpremultiply(const PixelBuffer& raster, std::vector<uint8_t>& rgba) {
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(raster.data());
    const size_t count = raster.size() / 4;
    rgba.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const unsigned a = TIFFGetA(p);
        uint8_t* d = rgba.data() + i * 4;
        const unsigned c[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        for (int k = 0; k < 3; ++k) d[k] = uint8_t(a == 0 ? 0 : a == 255 ? c[k] : std::min(255u, (c[k] * 255 + a / 2) / a));
        d[3] = uint8_t(a);
    }
}

}  // namespace

bool ReadTiff(Bytes file, const PictureLimits& limits, Picture& out, std::string& error) {
    Source src;
    src.file = file;
    Tiff t;
    uint32_t width = 0, height = 0;
    if (!Open(src, t, error) || !ReadSize(t.tif.get(), limits, width, height, error)) return false;
    std::unique_ptr<PixelBuffer> raster;
    int orientation = 1;
    if (!ReadRaster(src, t.tif.get(), width, height, raster, orientation, error)) return false;
    out.width = int(width);
    out.height = int(height);
    Unpremultiply(*raster, out.rgba);
    raster.reset();
    TurnUpright(out, orientation);
    return true;
}

}  // namespace content::read

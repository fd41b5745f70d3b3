/*
 * Makes picture files in memory for tests as PNG, JPEG, GIF, WebP and TIFF, and decodes JPEG, GIF
 * and PNG back to pixels or indices, using the usual codec library for each format. Photo(),
 * Solid() and Quadrants() supply RGBA pixels, four bytes each, rows packed from the top; most
 * encoders take that layout and drop or convert channels as the format needs. PNG and GIF output
 * is appended to a vector by callbacks, JPEG and WebP output is copied from a buffer the library
 * allocates, and TIFF output passes through a temporary file.
 */
#include "content_images.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace content_test {
namespace {

// giflib's write callback. UserData is the vector given to EGifOpen; returning the full count
// tells giflib that the write succeeded.
int WriteToVector(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// Read position for ReadFromVector(). The vector is only borrowed, so it must outlive the GIF
// handle that reads from it.
struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

int ReadFromVector(GifFileType* gif, GifByteType* out, int count) {
    auto* src = static_cast<Source*>(gif->UserData);
    // Clamped to what is left, so a cut-off file gives a short count, which giflib takes as a read
    // error, and nothing is read past the end.
    int n = int(std::min<size_t>(size_t(count), src->bytes->size() - src->at));
    std::copy_n(src->bytes->data() + src->at, n, out);
    src->at += size_t(n);
    return n;
}

// libpng's write callback; the io pointer is the vector passed to png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Empty because the vector already holds every byte. With a null pointer in its place libpng would
// use its default flush, which takes the io pointer for a FILE.
void PngFlush(png_structp) {}

// The rows of a GIF image in the order they are stored.
std::vector<int> StoredRowOrder(int height, bool interlaced) {
    std::vector<int> order;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    // Four passes that together visit each row once. A height of 10 gives 0 8, then 4, then 2 6,
    // then 1 3 5 7 9.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) order.push_back(y);
    return order;
}

// An APP1 marker's payload with one tag: the orientation.
std::vector<uint8_t> ExifWithOrientation(int orientation, bool big_endian) {
    // The TIFF structure starts behind these six bytes and its offsets count from there, so the
    // IFD offset of 8 below points just past the 8-byte header.
    std::vector<uint8_t> e = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](int v) {
        if (big_endian) e.insert(e.end(), {uint8_t(v >> 8), uint8_t(v)});
        else e.insert(e.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto u32 = [&](uint32_t v) {
        if (big_endian) e.insert(e.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else e.insert(e.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    // The byte order mark has to agree with what u16 and u32 write: 42 becomes 00 2A after MM and
    // 2A 00 after II.
    if (big_endian) e.insert(e.end(), {'M', 'M'});
    else e.insert(e.end(), {'I', 'I'});
    u16(42);
    u32(8);       // IFD0 right behind the header
    u16(1);       // one entry
    u16(0x0112);  // Orientation
    u16(3);       // SHORT
    u32(1);
    // The value field is four bytes wide and a SHORT fills its first two in either byte order; the
    // zero after it is padding.
    u16(orientation);
    u16(0);
    u32(0);  // no further IFD
    return e;
}

// Owns a libjpeg compressor and its output buffer. The compressor keeps pointers to errors, buffer
// and size inside this object, so it must stay where it was built and not be copied. Callers fill
// in cinfo, call jpeg_start_compress and then Finish().
struct JpegOut {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JpegOut() {
        // The error manager must be in place before jpeg_create_compress, which can already report
        // errors through it.
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &buffer, &size);
    }
    // Writes all rows and returns the file. Needs a started compressor and image_height packed
    // rows of image_width * components bytes; libjpeg advances next_scanline itself, which ends
    // the loop.
    std::vector<uint8_t> Finish(const std::vector<uint8_t>& pixels, int components) {
        const size_t stride = size_t(cinfo.image_width) * components;
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * stride);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        // buffer and size are final only after jpeg_finish_compress, which flushes the last bytes
        // and stores both.
        return std::vector<uint8_t>(buffer, buffer + size);
    }
    ~JpegOut() {
        jpeg_destroy_compress(&cinfo);
        // jpeg_mem_dest allocates with malloc and leaves the buffer to the caller, so destroying
        // the compressor does not release it. Freeing null is harmless if nothing was written.
        std::free(buffer);
    }
};

// Drops alpha without blending, so a transparent pixel keeps its stored colour.
std::vector<uint8_t> Rgb(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

}  // namespace

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    // Opened at the end so that tellg() gives the size. A file that cannot be opened gives an
    // empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<uint8_t> bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An opaque gradient with a bright disc and grain. The seed is fixed, so equal sizes give equal
// bytes on every call.
std::vector<uint8_t> Photo(int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The top four bits, 0 to 15, become -8 to 7. All three channels get the same amount,
            // so the grain changes brightness more than hue.
            int grain = int(seed >> 28) - 8;
            double fx = double(x) / w, fy = double(y) / h;
            double dx = fx - 0.6, dy = fy - 0.4;
            // Radius 0.2 in units of the picture's sides, centred 60% across and 40% down; it is
            // round only when w equals h.
            bool disc = dx * dx + dy * dy < 0.04;
            uint8_t* p = rgba.data() + (size_t(y) * w + x) * 4;
            // Outside the disc red rises from 40 toward 220 going down, green from 60 toward 180
            // going right, and blue falls from 160 toward 60 going down, before grain.
            p[0] = uint8_t(std::clamp(int(disc ? 240 : 40 + 180 * fy) + grain, 0, 255));
            p[1] = uint8_t(std::clamp(int(disc ? 200 : 60 + 120 * fx) + grain, 0, 255));
            p[2] = uint8_t(std::clamp(int(disc ? 40 : 160 - 100 * fy) + grain, 0, 255));
            p[3] = 255;
        }
    }
    return rgba;
}

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

std::vector<uint8_t> Quadrants(int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Index 0 is top left, 1 top right, 2 bottom left, 3 bottom right. With an odd size
            // the extra row or column goes to the lower or right half: h = 5 splits into 2 and 3.
            const uint8_t* c = kQuadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            uint8_t* p = rgba.data() + (size_t(y) * w + x) * 4;
            std::copy_n(c, 3, p);
            p[3] = 255;
        }
    return rgba;
}

// Writes spec.rows as they are, already packed for the given depth and colour type. The height
// must not be zero, since the stride is found by dividing by it.
std::vector<uint8_t> WritePng(const PngSpec& spec) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value; the branch frees both
    // structs and turns the error into an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test picture");
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Stops before an incomplete triple at the end of the palette.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    // Palette and transparency must be set before png_write_info, which writes out the chunks that
    // precede the image data.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!spec.trns.empty()) png_set_tRNS(png, info, spec.trns.data(), int(spec.trns.size()), nullptr);
    png_write_info(png, info);
    // Example: 24 bytes of rows at height 2 give a stride of 12, which is three RGBA pixels.
    const size_t stride = spec.rows.size() / size_t(spec.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < spec.height; ++y) rows.push_back(const_cast<png_bytep>(spec.rows.data() + y * stride));
    // Takes all the row pointers at once because an interlaced image goes over the rows in seven
    // passes.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A small file that decodes to a huge picture: uniform one-bit rows compress very well. A side of
// 8000 is 8 MB of packed rows but 256 MB as RGBA. The side must be a multiple of 8, as a row is
// taken to be side / 8 bytes.
std::vector<uint8_t> PngBomb(int side) {
    PngSpec s;
    s.width = s.height = side;
    s.colour_type = 0;  // grey
    s.depth = 1;
    s.rows.assign(size_t(side) / 8 * side, 0);
    return WritePng(s);
}

// Keeps PngSpec's default depth and colour type, which have to match four bytes a pixel.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, int w, int h) {
    PngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.rows = rgba;
    return WritePng(spec);
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgba, int w, int h, const JpegSpec& spec) {
    JpegOut j;
    j.cinfo.image_width = JDIMENSION(w);
    j.cinfo.image_height = JDIMENSION(h);
    j.cinfo.input_components = 3;
    j.cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that must be set first; it also resets the coding parameters, so
    // quality, progression and scans must follow.
    jpeg_set_defaults(&j.cinfo);
    jpeg_set_quality(&j.cinfo, spec.quality, TRUE);
    if (spec.progressive) jpeg_simple_progression(&j.cinfo);
    std::vector<jpeg_scan_info> scans;
    if (spec.every_scan) {
        // One scan carries the DC terms of all three components. Then each of the 63 AC
        // coefficients of each component gets 11 scans of its own, 1 + 3 * 63 * 11 = 2080 in all.
        // The first, with al 10, has no predecessor and passes 0; each later one adds a bit, such
        // as 10 to 9.
        scans.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 0});
        for (int c = 0; c < 3; ++c)
            for (int k = 1; k < 64; ++k)
                for (int al = 10; al >= 0; --al) scans.push_back(jpeg_scan_info{1, {c, 0, 0, 0}, k, k, al == 10 ? 0 : al + 1, al});
        // libjpeg keeps this pointer rather than a copy, so scans must live until Finish() is
        // done. It replaces any script set by jpeg_simple_progression.
        j.cinfo.scan_info = scans.data();
        j.cinfo.num_scans = int(scans.size());
    }
    jpeg_start_compress(&j.cinfo, TRUE);
    // A marker can only be written between jpeg_start_compress and the first row. An orientation
    // of 0 or less leaves it out.
    if (spec.exif_orientation > 0) {
        std::vector<uint8_t> exif = ExifWithOrientation(spec.exif_orientation, spec.big_endian);
        jpeg_write_marker(&j.cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    return j.Finish(Rgb(rgba), 3);
}

// Unlike the other encoders, takes one byte a pixel.
std::vector<uint8_t> EncodeGreyJpeg(const std::vector<uint8_t>& grey, int w, int h) {
    JpegOut j;
    j.cinfo.image_width = JDIMENSION(w);
    j.cinfo.image_height = JDIMENSION(h);
    j.cinfo.input_components = 1;
    j.cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&j.cinfo);
    jpeg_set_quality(&j.cinfo, 95, TRUE);
    jpeg_start_compress(&j.cinfo, TRUE);
    return j.Finish(grey, 1);
}

std::vector<uint8_t> EncodeCmykJpeg(const std::vector<uint8_t>& rgba, int w, int h, bool ycck) {
    // Inverted inks: C' = 255 - C and so on, as Photoshop stores them.
    std::vector<uint8_t> cmyk;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        const int most = std::max({r, g, b});
        // Black would divide by zero below; it is stored as no coloured ink and full black ink,
        // inverted.
        if (most == 0) {
            cmyk.insert(cmyk.end(), {255, 255, 255, 0});
            continue;
        }
        // The brightest channel becomes the inverted black and the others are scaled up to it:
        // 200, 100, 50 gives 255, 127, 63, 200. Multiplying back, 127 * 200 / 255 is about 100.
        cmyk.insert(cmyk.end(), {uint8_t(r * 255 / most), uint8_t(g * 255 / most), uint8_t(b * 255 / most),
                                 uint8_t(most)});
    }
    JpegOut j;
    j.cinfo.image_width = JDIMENSION(w);
    j.cinfo.image_height = JDIMENSION(h);
    j.cinfo.input_components = 4;
    j.cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&j.cinfo);
    jpeg_set_colorspace(&j.cinfo, ycck ? JCS_YCCK : JCS_CMYK);
    // The marker's transform code tells a decoder whether the four components are CMYK or YCCK.
    // jpeg_set_colorspace also writes this field, so it is set afterwards.
    j.cinfo.write_Adobe_marker = TRUE;
    jpeg_set_quality(&j.cinfo, 95, TRUE);
    jpeg_start_compress(&j.cinfo, TRUE);
    return j.Finish(cmyk, 4);
}

// A valid JPEG with a component count that matches no standard colour space. JCS_UNKNOWN makes
// libjpeg store the samples without conversion; all of them are 128.
std::vector<uint8_t> EncodeTwoComponentJpeg(int w, int h) {
    JpegOut j;
    j.cinfo.image_width = JDIMENSION(w);
    j.cinfo.image_height = JDIMENSION(h);
    j.cinfo.input_components = 2;
    j.cinfo.in_color_space = JCS_UNKNOWN;
    jpeg_set_defaults(&j.cinfo);
    jpeg_start_compress(&j.cinfo, TRUE);
    return j.Finish(std::vector<uint8_t>(size_t(w) * h * 2, 128), 2);
}

std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t>& jpeg, int& w, int& h) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Must stand between jpeg_read_header, which picks a default output space, and
    // jpeg_start_decompress, which fixes it. This libjpeg-turbo format fills alpha with 255.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    w = int(cinfo.output_width);
    h = int(cinfo.output_height);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgba.data() + size_t(cinfo.output_scanline) * w * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgba;
}

std::vector<uint8_t> WriteGif(int screen_w, int screen_h, const std::vector<uint8_t>& palette_rgb,
                              const std::vector<GifFrame>& frames, bool gif89) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    // The signature goes out with the screen descriptor, so the version must be chosen before it.
    EGifSetGifVersion(gif, gif89);
    // GifMakeMapObject accepts only powers of two. Five colours, 15 bytes, go from 2 to 4 to 8
    // entries, and the three left over become black.
    int entries = 2;
    while (entries * 3 < int(palette_rgb.size())) entries *= 2;
    ColorMapObject* map = GifMakeMapObject(entries, nullptr);
    for (int i = 0; i < entries; ++i) {
        const bool given = size_t(i * 3 + 2) < palette_rgb.size();
        map->Colors[i] = given ? GifColorType{palette_rgb[i * 3], palette_rgb[i * 3 + 1], palette_rgb[i * 3 + 2]}
                               : GifColorType{0, 0, 0};
    }
    EGifPutScreenDesc(gif, screen_w, screen_h, 8, 0, map);
    if (frames.size() > 1) {
        // Sub-block id 1, then a 16-bit loop count, low byte first; 0 means repeat forever.
        const GifByteType loop[3] = {1, 0, 0};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (const GifFrame& f : frames) {
        if (gif89) {
            // A graphics control block applies to the image after it, so each frame writes its own
            // first. The delay is in hundredths of a second, here a tenth of a second.
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent;
            gcb.DelayTime = 10;
            gcb.DisposalMode = DISPOSE_BACKGROUND;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
        // EGifPutLine stores rows in the order it gets them, even for an interlaced image, so the
        // reordering has to happen here.
        for (int y : StoredRowOrder(f.height, f.interlaced))
            EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(y) * f.width), f.width);
    }
    // EGifPutScreenDesc made its own copy of the map, so this one is released separately.
    GifFreeMapObject(map);
    // Closing writes the trailer byte; out is not a complete file before this.
    EGifCloseFile(gif, &error);
    return out;
}

// A GIF89a with a comment, a control block, a local colour map and an interlaced image that is
// smaller than its screen: 100x60 at 10,15 on 120x90, which leaves an even margin on opposite
// sides.
std::vector<uint8_t> GifWithExtensions() {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = GifMakeMapObject(4, nullptr);
    ColorMapObject* local = GifMakeMapObject(4, nullptr);
    const GifColorType colours[4] = {{0, 0, 0}, {250, 20, 20}, {20, 250, 20}, {20, 20, 250}};
    for (int i = 0; i < 4; ++i) global->Colors[i] = local->Colors[i] = colours[i];
    EGifPutScreenDesc(gif, 120, 90, 8, 0, global);
    EGifPutComment(gif, "made by a test");
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 10, 15, 100, 60, true, local);
    // Every row is alike, so the interlaced row order does not matter.
    std::vector<GifPixelType> row(100);
    // Stripes 33, 33 and 34 pixels wide. Index 0, the transparent one, is not used, so the image
    // itself is fully opaque.
    for (int x = 0; x < 100; ++x) row[x] = GifPixelType(x < 33 ? 1 : x < 66 ? 2 : 3);
    for (int y = 0; y < 60; ++y) EGifPutLine(gif, row.data(), 100);
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    EGifCloseFile(gif, &error);
    return out;
}

std::vector<uint8_t> EncodeWebp(const std::vector<uint8_t>& rgba, int w, int h, bool lossless) {
    uint8_t* data = nullptr;
    // Both calls return 0 on failure, which gives an empty vector. Even the lossless one may
    // change the colour of fully transparent pixels.
    size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &data)
                           : WebPEncodeRGBA(rgba.data(), w, h, w * 4, 95, &data);
    std::vector<uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}

std::vector<uint8_t> EncodeAnimatedWebp(const std::vector<std::vector<uint8_t>>& frames, int w, int h) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    int timestamp = 0;
    for (const std::vector<uint8_t>& frame : frames) {
        WebPConfig config;
        WebPConfigInit(&config);
        config.lossless = 1;
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = w;
        picture.height = h;
        // Set before the import so that the pixels are kept as ARGB, which lossless coding needs,
        // and not converted to YUV.
        picture.use_argb = 1;
        WebPPictureImportRGBA(&picture, frame.data(), w * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null frame marks the end and so gives the last frame its duration: three frames start at
    // 0, 100 and 200 ms and end at 300.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    // Copied out because the data is released just below.
    std::vector<uint8_t> out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

namespace {

// libtiff writes files: a temporary one, read back and removed.
template <typename Fill>
std::vector<uint8_t> ThroughTiffFile(Fill fill) {
    char path[] = "/tmp/zorvex-test-XXXXXX";
    // Creates the file under a unique name, so tests running side by side do not collide. Only the
    // name is needed, as TIFFOpen opens the path itself.
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("no temporary file for the TIFF");
    ::close(fd);
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif) throw std::runtime_error("libtiff could not write the test picture");
    fill(tif);
    // Closing flushes the data and writes the directory, so the file can only be read back after
    // it.
    TIFFClose(tif);
    std::vector<uint8_t> bytes = ReadBytes(path);
    ::unlink(path);
    return bytes;
}

}  // namespace

// Writes strips, or square tiles when spec.tile is set. The input has four bytes a pixel in every
// case; for palette and grey pictures only the first counts, as the index or the grey level.
std::vector<uint8_t> WriteTiff(const std::vector<uint8_t>& rgba, int w, int h, const TiffSpec& spec) {
    return ThroughTiffFile([&](TIFF* tif) {
        const int samples = spec.palette ? 1 : spec.samples;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(spec.compression));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     spec.palette ? PHOTOMETRIC_PALETTE : samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        if (samples == 4) {
            // Declares the fourth sample as alpha that has not been multiplied into the colours.
            const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        }
        if (spec.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(spec.orientation));
        std::vector<uint16_t> map[3];
        if (spec.palette) {
            for (auto& m : map) m.assign(256, 0);
            // TIFF colour maps hold 16-bit values; times 257 repeats the byte, so 255 becomes
            // 65535 and 80h becomes 8080h. Entries not given stay black.
            for (size_t i = 0; i * 3 + 2 < spec.colours.size(); ++i)
                for (int k = 0; k < 3; ++k) map[k][i] = uint16_t(spec.colours[i * 3 + k] * 257);
            TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        }
        std::vector<uint8_t> pixels;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            if (spec.palette || samples == 1) pixels.push_back(rgba[i]);
            else pixels.insert(pixels.end(), rgba.begin() + long(i), rgba.begin() + long(i) + samples);
        }
        if (spec.tile) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(spec.tile));
            TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(spec.tile));
            std::vector<uint8_t> tile(size_t(spec.tile) * spec.tile * samples);
            for (int ty = 0; ty < h; ty += spec.tile)
                for (int tx = 0; tx < w; tx += spec.tile) {
                    // Tiles at the right and bottom edges are still stored at full size. Clearing
                    // keeps the previous tile's pixels out of the padding: at w = 40 and tile 16
                    // the third tile has 8 picture columns and 8 of zeros.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = 0; y < spec.tile && ty + y < h; ++y)
                        for (int x = 0; x < spec.tile && tx + x < w; ++x)
                            std::copy_n(&pixels[(size_t(ty + y) * w + tx + x) * samples], samples,
                                        &tile[(size_t(y) * spec.tile + x) * samples]);
                    TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, uint32_t(tx), uint32_t(ty), 0, 0), tile.data(),
                                         tmsize_t(tile.size()));
                }
            return;
        }
        // Splits taller pictures into several strips: 20 rows make strips of 8, 8 and 4.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(8));
        for (int y = 0; y < h; ++y) TIFFWriteScanline(tif, &pixels[size_t(y) * w * samples], uint32_t(y), 0);
    });
}

// Five 16-bit samples a pixel, four inks and alpha, all 4000h. Every row is the same, so one
// buffer serves for the whole picture.
std::vector<uint8_t> WriteCmykAlpha16Tiff(int w, int h) {
    return ThroughTiffFile([&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(5));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        std::vector<uint16_t> row(size_t(w) * 5, 0x4000);
        for (int y = 0; y < h; ++y) TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    });
}

// Decodes the first image only, and needs a global colour map. width and height are the screen's,
// while indices cover the image's own rectangle, so they match only when the image fills the
// screen. out is left untouched on failure.
bool DecodeWithGiflib(const std::vector<uint8_t>& bytes, Decoded& out) {
    Source src{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, ReadFromVector, &error);
    if (!gif) return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 && gif->SColorMap;
    if (ok) {
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        const SavedImage& image = gif->SavedImages[0];
        // DGifSlurp has already put interlaced rows back in order, so the indices run from top to
        // bottom.
        out.indices.assign(image.RasterBits, image.RasterBits + size_t(image.ImageDesc.Width) * image.ImageDesc.Height);
        out.table.clear();
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            out.table.push_back(gif->SColorMap->Colors[i].Red);
            out.table.push_back(gif->SColorMap->Colors[i].Green);
            out.table.push_back(gif->SColorMap->Colors[i].Blue);
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// On failure returns an empty vector and leaves w and h at 0.
std::vector<uint8_t> DecodePngRgb(const std::vector<uint8_t>& png, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    w = h = 0;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    // PNG_IMAGE_SIZE below depends on the format, so it must be set before the buffer is sized.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    w = int(image.width);
    h = int(image.height);
    return rgb;
}

}  // namespace content_test

/*
 * Builds a whole PNG file in memory from 8-bit indexed or 24-bit RGB pixels. Both public functions
 * go through encode(), which writes the signature and then the chunks in the order the format
 * demands. The pixel rows are gathered into one buffer, packed by zlib_stream() and stored as a
 * single IDAT chunk.
 */
#include "host/png.h"

#include <cstdio>
#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

#include "host/crc32.h"

namespace host {
namespace {

// PNG integers, and the checksum that ends a zlib stream, are big-endian.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The length counts the data alone, while the CRC covers type and data; start marks where the type
// begins.
void chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32_update(0, out.data() + start, out.size() - start));
}

#ifdef __EMSCRIPTEN__
// A zlib stream of stored (uncompressed) blocks, for builds without zlib.
std::vector<uint8_t> zlib_stream(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    // 70000 bytes make blocks of 65535 and 4465, the second marked final. Testing at the end gives
    // empty input its one final block.
    do {
        const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        out.push_back(at + n == raw.size() ? 1 : 0);
        out.insert(out.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    // Adler-32 of the unpacked bytes ends the stream, the b sum in the high half.
    put32(out, b << 16 | a);
    return out;
}
#else
std::vector<uint8_t> zlib_stream(const std::vector<uint8_t>& raw) {
    // compressBound gives the worst case; compress2 then replaces packed_size with the size really
    // used.
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 6);
    packed.resize(packed_size);
    return packed;
}
#endif

std::vector<uint8_t> encode(int width, int height, int color_type, int bytes_per_pixel,
                            const uint8_t* pixels, const uint8_t* palette) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(width));
    put32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, uint8_t(color_type), 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    // 256 entries of 3 bytes are read, however few colours the pixels use.
    if (palette) chunk(out, "PLTE", std::vector<uint8_t>(palette, palette + 768));

    const size_t row = size_t(width) * bytes_per_pixel;
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), pixels + y * row, pixels + (y + 1) * row);
    }
    chunk(out, "IDAT", zlib_stream(raw));
    chunk(out, "IEND", {});
    return out;
}

}  // namespace

std::vector<uint8_t> encode_png_indexed(int width, int height, const uint8_t* pixels,
                                        const uint8_t* palette_rgb8) {
    return encode(width, height, 3, 1, pixels, palette_rgb8);
}

std::vector<uint8_t> encode_png_rgb(int width, int height, const uint8_t* rgb) {
    return encode(width, height, 2, 3, rgb, nullptr);
}

}  // namespace host

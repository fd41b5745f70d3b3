/*
 * Makes GIF files in memory for tests and reads them back into plain arrays. One path turns a
 * Picture into pixels and colours and lets giflib encode them. The other builds the bytes by hand:
 * lzw_encode() chooses the codes, pack_codes() turns them into image data, and assemble() puts the
 * file's fields around it. decode() reads a file through giflib, and placed_page() and
 * shown_palette() turn its result into a 320x200 page and a 768-byte palette. Pseudo-random
 * content depends only on the seed and the order of the draws.
 */
#include "gifgen.h"

#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace gifgen {
namespace {

// A small deterministic generator (SplitMix64), the same on every machine.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint32_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
};

// Giflib's output callback; UserData is the vector that encode() passed to EGifOpen(). Returning
// the full length reports success.
int write_bytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct Input {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

// Giflib's input callback. Near the end it hands over what is left and returns the smaller count,
// finally 0. The position never passes the size, so the subtraction cannot wrap.
int read_bytes(GifFileType* gif, GifByteType* data, int length) {
    auto* in = static_cast<Input*>(gif->UserData);
    size_t left = in->bytes->size() - in->position;
    size_t n = size_t(length) < left ? size_t(length) : left;
    std::memcpy(data, in->bytes->data() + in->position, n);
    in->position += n;
    return int(n);
}

// The rows of an image in the order they are stored: top to bottom, or the
// four interlace passes.
std::vector<int> stored_row_order(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int r = 0; r < height; ++r) rows.push_back(r);
        return rows;
    }
    // Height 10 gives 0 8, then 4, then 2 6, then 1 3 5 7 9: each row exactly once.
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int r = start[pass]; r < height; r += step[pass]) rows.push_back(r);
    return rows;
}

// GIF stores 16-bit numbers low byte first, so 320 becomes 40h 01h.
void put_le16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

}  // namespace

std::vector<uint8_t> make_colors(int bits, uint32_t seed) {
    const int n = 1 << bits;
    std::vector<uint8_t> colors(size_t(3 * n));
    // The bit depth is part of the seed, so tables of different sizes do not simply share their
    // first entries.
    Random rnd(seed * 7919u + uint32_t(bits));
    for (int i = 0; i < n; ++i) {
        // Distinct entries: the index in red and blue's low bits, the rest random.
        colors[size_t(3 * i)] = uint8_t(i);
        colors[size_t(3 * i + 1)] = uint8_t(rnd.next());
        colors[size_t(3 * i + 2)] = uint8_t(255 - i);
    }
    return colors;
}

std::vector<uint8_t> make_pixels(const Picture& p) {
    const int n = 1 << p.bits;
    std::vector<uint8_t> pixels(size_t(p.width) * size_t(p.height));
    Random rnd(p.seed);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            int v = 0;
            switch (p.content) {
            case Content::Noise:
                v = int(rnd.next() % uint32_t(n));
                break;
            case Content::Smooth: {
                // Soft bands: a slow wave across the picture, long runs of one colour.
                const double w = 24.0 * std::sin(x / 37.0 + p.seed) + 18.0 * std::cos(y / 23.0);
                // The wave can go down to -42, and % of a negative sum would be negative. Adding
                // 1000 * n keeps the sum positive and, as a multiple of n, does not change the
                // remainder.
                v = int((x / 3 + y / 2 + int(w) + 1000 * n) % n);
                break;
            }
            case Content::Stripes:
                v = (x / 5 + y / 7) % n;
                break;
            }
            pixels[size_t(y) * size_t(p.width) + size_t(x)] = uint8_t(v);
        }
    }
    return pixels;
}

// Needs width * height pixels, row by row from the top, and three bytes for each of the 1 << bits
// colours. Any failure gives an empty vector.
std::vector<uint8_t> encode(const Picture& p, const std::vector<uint8_t>& pixels,
                            const std::vector<uint8_t>& colors) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_bytes, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, false);
    const int n = 1 << p.bits;
    std::vector<GifColorType> table(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        table[size_t(i)] = {colors[size_t(3 * i)], colors[size_t(3 * i + 1)], colors[size_t(3 * i + 2)]};
    ColorMapObject* map = GifMakeMapObject(n, table.data());
    // The && chain stops at the first failure, and ok carries the result into the row loop. The
    // nullptr means no local colour table, so the image uses the global one.
    bool ok = map && EGifPutScreenDesc(gif, p.screen_width, p.screen_height, p.color_resolution, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, p.left, p.top, p.width, p.height, p.interlaced, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(size_t(p.width));
    // Giflib writes rows as they come, so for an interlaced picture they must be passed in stored
    // order.
    for (int r : stored_row_order(p.height, p.interlaced)) {
        if (!ok) break;
        // EGifPutLine() wants a writable row, while the caller's pixels are const.
        std::memcpy(line.data(), pixels.data() + size_t(r) * size_t(p.width), size_t(p.width));
        ok = EGifPutLine(gif, line.data(), p.width) == GIF_OK;
    }
    // Closing is done after a failure too, because it frees giflib's state, and its own failure
    // also spoils the result. out has to live until here, since closing still writes to it.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    if (map) GifFreeMapObject(map);
    return ok ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> encode(const Picture& p) { return encode(p, make_pixels(p), make_colors(p.bits, p.seed)); }

std::vector<uint8_t> provisional_picture() {
    // Picture's defaults are used as they are, so they must fit the arrays filled below: 320x200
    // pixels and 256 colours.
    Picture p;
    std::vector<uint8_t> colors(768);
    for (int i = 0; i < 256; ++i) {
        uint8_t r = 0, g = 0, b = 0;
        if (i >= 192 && i < 224) {
            // The text and star colours: from pale yellow down to deep orange.
            const int t = i - 192;
            r = 255;
            g = uint8_t(250 - t * 5);
            b = uint8_t(t < 16 ? 200 - t * 12 : 10);
        } else {
            // A dusk sky: deep blue to violet.
            const int t = i < 192 ? i : i - 32;
            // t skips the 32 gradient entries, so the ramp goes on without a jump: entry 191 has t
            // = 191 and entry 224 has t = 192.
            r = uint8_t(t / 2);
            g = uint8_t(t / 6);
            b = uint8_t(80 + t / 2);
        }
        colors[size_t(3 * i)] = r;
        colors[size_t(3 * i + 1)] = g;
        colors[size_t(3 * i + 2)] = b;
    }
    std::vector<uint8_t> pixels(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Runs from 1 to 190, which stays below the gradient entries at 192. The bars then
            // cover x = 32 to 287, eight pixels each, for entries 192 to 223.
            int v = 1 + (y * 190) / 200;  // the sky, top to bottom
            // The gradient entries as a visible band of 32 bars near the top.
            if (y >= 20 && y < 50 && x >= 32 && x < 288) v = 192 + (x - 32) / 8;
            pixels[size_t(y) * 320 + size_t(x)] = uint8_t(v);
        }
    }
    return encode(p, pixels, colors);
}

// Codes go in lowest bit first, with a width that follows the table a decoder would build.
// block_size must be 1 to 255, as each length is one byte and a zero length ends the data.
std::vector<uint8_t> pack_codes(const std::vector<int>& codes, int min_code_size, int block_size) {
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    int size = min_code_size + 1;
    int next = clear + 2;
    bool first = true;
    std::vector<uint8_t> stream;
    uint32_t acc = 0;
    int acc_bits = 0;
    for (int code : codes) {
        // At most 7 bits are left over from before and a code has at most 12, so the accumulator
        // never overflows.
        acc |= uint32_t(code & ((1 << size) - 1)) << acc_bits;
        acc_bits += size;
        while (acc_bits >= 8) {
            stream.push_back(uint8_t(acc & 0xFF));
            acc >>= 8;
            acc_bits -= 8;
        }
        // The clear code itself is still written at the old width; only the codes after it start
        // small again.
        if (code == clear) {
            size = min_code_size + 1;
            next = clear + 2;
            first = true;
        } else if (code == end) {
        } else if (first) {
            // The first code after a clear has no predecessor to form a new entry with, so the
            // table does not grow.
            first = false;
        } else {
            if (next < 4096) ++next;
            // With 8-bit pixels the count starts at 258 and reaches 512 after 255 codes, so the
            // 256th code is the first with 10 bits. At 12 bits the width stays.
            if (next >= (1 << size) && size < 12) ++size;
        }
    }
    if (acc_bits > 0) stream.push_back(uint8_t(acc & 0xFF));
    std::vector<uint8_t> out;
    out.push_back(uint8_t(min_code_size));
    for (size_t i = 0; i < stream.size(); i += size_t(block_size)) {
        const size_t n = std::min(size_t(block_size), stream.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), stream.begin() + long(i), stream.begin() + long(i + n));
    }
    out.push_back(0);
    return out;
}

// Pixels must be below 1 << min_code_size. Four pixels of value 1 at size 2 give, after a leading
// clear, the codes 1, 6, 1 and end: 6 stands for the pair 1 1 just learned.
std::vector<uint8_t> lzw_encode(const std::vector<uint8_t>& pixels, int min_code_size, const LzwOptions& options) {
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    std::vector<int> codes;
    std::unordered_map<uint32_t, int> table;
    int next = clear + 2;
    if (options.leading_clear) codes.push_back(clear);
    int current = -1;
    for (uint8_t pixel : pixels) {
        if (current < 0) {
            current = pixel;
            continue;
        }
        // A prefix code is below 4096 and a pixel has 8 bits, so each pair has its own key.
        const uint32_t key = uint32_t(current) << 8 | pixel;
        if (auto it = table.find(key); it != table.end()) {
            current = it->second;
            continue;
        }
        codes.push_back(current);
        // Codes have at most 12 bits, so the table ends at 4096 entries. Without clear_when_full
        // it is then kept as it is and used to the end.
        if (next < 4096) {
            table[key] = next++;
        } else if (options.clear_when_full) {
            codes.push_back(clear);
            table.clear();
            next = clear + 2;
        }
        current = pixel;
    }
    if (current >= 0) codes.push_back(current);
    codes.push_back(end);
    return pack_codes(codes, min_code_size, options.block_size);
}

// Writes the fields as given, without checking that they agree: flags, colour table and image data
// have to be matched by the caller. The two zero bytes are the background index and the aspect
// ratio.
std::vector<uint8_t> assemble(const Parts& parts) {
    const std::string signature = "GIF" + parts.version;
    std::vector<uint8_t> out(signature.begin(), signature.end());
    put_le16(out, parts.screen_width);
    put_le16(out, parts.screen_height);
    out.push_back(parts.screen_flags);
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), parts.colors.begin(), parts.colors.end());
    out.insert(out.end(), parts.before_image.begin(), parts.before_image.end());
    out.push_back(',');
    put_le16(out, parts.left);
    put_le16(out, parts.top);
    put_le16(out, parts.width);
    put_le16(out, parts.height);
    out.push_back(parts.image_flags);
    out.insert(out.end(), parts.image_data.begin(), parts.image_data.end());
    if (parts.trailer) out.push_back(';');
    return out;
}

std::optional<Decoded> decode(const std::vector<uint8_t>& file, std::string* error) {
    Input in{&file, 0};
    int code = 0;
    GifFileType* gif = DGifOpen(&in, read_bytes, &code);
    if (!gif) {
        if (error) *error = GifErrorString(code);
        return std::nullopt;
    }
    // A file can be read without an error and still have no image or global table. giflib's Error
    // is then 0, and the fixed text is reported instead.
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !gif->SColorMap) {
        if (error) *error = gif->Error ? GifErrorString(gif->Error) : "no image or no global table";
        DGifCloseFile(gif, &code);
        return std::nullopt;
    }
    Decoded d;
    d.bits = gif->SColorMap->BitsPerPixel;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType& c = gif->SColorMap->Colors[i];
        d.colors.insert(d.colors.end(), {c.Red, c.Green, c.Blue});
    }
    const SavedImage& image = gif->SavedImages[0];
    d.left = image.ImageDesc.Left;
    d.top = image.ImageDesc.Top;
    d.width = image.ImageDesc.Width;
    d.height = image.ImageDesc.Height;
    // Only the first image is used. The raster is copied because closing frees giflib's memory.
    d.raster.assign(image.RasterBits, image.RasterBits + size_t(d.width) * size_t(d.height));
    DGifCloseFile(gif, &code);
    return d;
}

std::vector<uint8_t> placed_page(const Decoded& d) {
    std::vector<uint8_t> page(64000, 0);
    for (int r = 0; r < d.height; ++r) {
        for (int c = 0; c < d.width; ++c) {
            const int x = d.left + c, y = d.top + r;
            // Parts of the image outside the page are cut off, and page pixels it does not cover
            // stay 0.
            if (x < 0 || x >= 320 || y < 0 || y >= 200) continue;
            page[size_t(y) * 320 + size_t(x)] = d.raster[size_t(r) * size_t(d.width) + size_t(c)];
        }
    }
    return page;
}

std::vector<uint8_t> shown_palette(const Decoded& d) {
    std::vector<uint8_t> palette(768, 0);
    // Reduces 8-bit values to the 6 bits of the VGA palette, so 255 becomes 63. Starting at 3
    // leaves colour 0 black whatever the file says.
    for (size_t i = 3; i < d.colors.size() && i < 768; ++i) palette[i] = uint8_t(d.colors[i] >> 2);
    return palette;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose() stands first so that it runs even after a short write; an error while flushing
    // counts as failure too.
    return std::fclose(f) == 0 && ok;
}

// nullopt means the file could not be opened; an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

}  // namespace gifgen

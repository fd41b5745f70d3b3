// The packer's picture reader over pictures shaped like real-world files:
// every format and variant it reads, photos with each EXIF orientation,
// transparency, animations, and the bombs, truncations and formats it
// refuses, each with the picture or the message expected.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "content/read/prepare.h"
#include "content/read/read.h"
#include "content_images.h"

namespace {

using namespace content_test;
using Bytes = std::vector<uint8_t>;

// The clamp means a `keep` past the end returns the file unchanged; a bare resize would pad it
// with zero bytes. The bytes are taken by value, so the caller's own copy stays whole.
Bytes Cut(Bytes bytes, size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// Where a marker or chunk type first (or last) lies in a file.
size_t Find(const Bytes& bytes, const std::string& what, bool last = false) {
    // The search runs over the raw bytes with no idea of the file's structure, so `what` has to be
    // a sequence that cannot turn up earlier by chance. In a JPEG's scan data a literal 0xFF is
    // followed by 0x00, so a match there is a real marker.
    const std::string s(bytes.begin(), bytes.end());
    const size_t at = last ? s.rfind(what) : s.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    // The failed expectation does not stop the test, so offset 0 is returned to keep callers that
    // index with the result inside a non-empty file.
    return at == std::string::npos ? 0 : at;
}

// Four vertical stripes of grey; `depth` bits a sample.
Bytes GreyStripes(int w, int h, int depth, bool alpha, Bytes* rgba) {
    // The largest sample, to which the stripes are scaled: at 4 bits it is 15, so they hold 0, 5,
    // 10 and 15, which become greys 0, 85, 170 and 255. The depths from 2 to 16 give these same
    // four greys, because each top value divides by 3.
    const int top = (1 << depth) - 1;
    Bytes rows;
    // The function returns the packed rows a writer takes and fills `rgba` with the 8-bit picture
    // a reader should make of them. The pointer is used without a check, so callers that want only
    // the rows still pass a buffer.
    rgba->clear();
    // The bit buffer is new for each row, because a row in these packed formats starts on a byte
    // boundary.
    for (int y = 0; y < h; ++y) {
        uint32_t bits = 0;
        int nbits = 0;
        for (int x = 0; x < w; ++x) {
            const int stripe = x * 4 / w;
            // One bit cannot hold four levels, so the stripes alternate black and white there: 0,
            // 1, 0, 1.
            const int sample = depth == 1 ? stripe % 2 : stripe * top / 3;
            const uint8_t grey = uint8_t(sample * 255 / top);
            // Alpha falls from stripe to stripe: 255, 195, 135, 75. None is 0, so the colour
            // comparison in the test skips no pixel of this picture.
            const uint8_t a = alpha ? uint8_t(255 - stripe * 60) : 255;
            rgba->insert(rgba->end(), {grey, grey, grey, a});
            if (depth == 16) {
                // High byte first, as PNG stores 16-bit samples. Stripe 1 is 21845, or 0x5555,
                // which comes back as grey 85 when reduced to 8 bits.
                rows.insert(rows.end(), {uint8_t(sample >> 8), uint8_t(sample)});
                // The byte written twice is a * 257, the 16-bit value that reduces to exactly `a`.
                if (alpha) rows.insert(rows.end(), {a, a});
            } else if (depth == 8) {
                rows.push_back(uint8_t(sample));
                if (alpha) rows.push_back(a);
            } else {
                // The leftmost pixel ends up in the highest bits. At 2 bits, the samples 0, 1, 2,
                // 3 make 00011011, or 0x1B.
                bits = bits << depth | uint32_t(sample);
                nbits += depth;
                // Testing for exactly 8 is enough because 1, 2 and 4 divide 8, so a sample never
                // straddles two bytes.
                if (nbits == 8) rows.push_back(uint8_t(bits)), bits = 0, nbits = 0;
            }
        }
        // A width that does not fill the last byte leaves its bits at the low end; they move up
        // and the rest is zero. Four 1-bit samples 0101 become 0x50. At 48 pixels and 1, 2 or 4
        // bits nothing is left over.
        if (nbits) rows.push_back(uint8_t(bits << (8 - nbits)));
    }
    return rows;
}

// Entry order matters: index 0 is top left, 1 top right, 2 bottom left and 3 bottom right, the
// numbering that QuadrantIndices and QuadrantGifIndices use.
Bytes QuadrantPalette() {
    Bytes p;
    for (const auto& c : kQuadrant) p.insert(p.end(), c, c + 3);
    return p;
}

// The quadrant picture as palette indices of `depth` bits (1 bit: the left
// and right halves only).
Bytes QuadrantIndices(int w, int h, int depth, Bytes* rgba, bool white_transparent) {
    Bytes rows;
    rgba->clear();
    for (int y = 0; y < h; ++y) {
        uint32_t bits = 0;
        int nbits = 0;
        for (int x = 0; x < w; ++x) {
            // Bottom adds 2 and right adds 1, so in a 48x32 picture the pixel 30,20 has index 3,
            // the white quadrant.
            int index = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
            // With only indices 0 and 1, the picture has the two top colours over its full height.
            // Index 3 never occurs, so `white_transparent` changes nothing at this depth.
            if (depth == 1) index = x >= w / 2 ? 1 : 0;
            const uint8_t* c = kQuadrant[index];
            // The reference is made from the same index as the packed row, so the two cannot
            // disagree about a pixel.
            rgba->insert(rgba->end(), {c[0], c[1], c[2], uint8_t(white_transparent && index == 3 ? 0 : 255)});
            bits = bits << depth | uint32_t(index);
            nbits += depth;
            // At 8 bits this fires after each pixel, so the same code serves that depth with one
            // byte an index.
            if (nbits == 8) rows.push_back(uint8_t(bits)), bits = 0, nbits = 0;
        }
        if (nbits) rows.push_back(uint8_t(bits << (8 - nbits)));
    }
    return rows;
}

// Drops the alpha of each pixel. With `sixteen` each byte is written twice, so 200 becomes 0xC8C8,
// or 51400, and a reader that reduces it to 8 bits gets 200 back.
Bytes Rgb(const Bytes& rgba, bool sixteen = false) {
    Bytes out;
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int k = 0; k < 3; ++k) {
            out.push_back(rgba[i + k]);
            if (sixteen) out.push_back(rgba[i + k]);  // v * 257
        }
    return out;
}

// A picture with the quadrants' alpha: the top right one transparent.
Bytes QuadrantsWithAlpha(int w, int h) {
    Bytes q = Quadrants(w, h);
    for (int y = 0; y < h / 2; ++y)
        for (int x = w / 2; x < w; ++x) q[(size_t(y) * w + x) * 4 + 3] = 0;
    // Only the alpha bytes were cleared; the colour underneath is still there. The comparison in
    // the test ignores it, as a file may store something else for such pixels.
    return q;
}

// One byte an index, rows from the top, not packed: WriteGif takes these as its frame's pixels.
// The dimensions are the frame's own, which may be smaller than the screen.
Bytes QuadrantGifIndices(int w, int h) {
    Bytes indices;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) indices.push_back(uint8_t((y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)));
    return indices;
}

// A 2x1 GIF whose image data starts straight with pixels, no clear code
// first (the format allows it and some encoders write it): codes of 3 bits,
// red then green, then the end code.
Bytes GifWithoutLeadingClearCode() {
    // The flag byte 0x81 announces a global table of 2^(1+1) = 4 colours, which must match the
    // four entries that follow. A minimum code size of 2 makes 4 the clear code and 5 the end
    // code, and the first codes 3 bits wide.
    Bytes g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x81, 0, 0,  // screen, 4 colours
               255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,        // red, green, blue, white
               ',', 0, 0, 0, 0, 2, 0, 1, 0, 0,                         // image 2x1
               2};                                                     // minimum code size
    // Codes 0 (red), 1 (green), 5 (end), 3 bits each, LSB first.
    const uint32_t codes = 0u | 1u << 3 | 5u << 6;
    // The three codes give 0 + 8 + 320 = 328, or 0x148, and go out low byte first as 0x48, 0x01.
    // The leading 2 is the length of that sub-block, the 0 ends the blocks and the semicolon is
    // the trailer.
    g.insert(g.end(), {2, uint8_t(codes), uint8_t(codes >> 8), 0, ';'});
    return g;
}

// The 0x0 screen holding a 0x0 image: 35 bytes.
Bytes EmptyGif() {
    // Apart from its size the file is complete: a two-colour table, an image and a trailer. The
    // data bytes 0x4C, 0x01 hold the codes 4 (clear), 1 and 5 (end), so the refusal comes from the
    // claimed size and not from a cut.
    Bytes g = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
               ',', 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0x4C, 0x01, 0, ';'};
    return g;
}

// A JPEG or PNG header edited to claim another size.
Bytes WithJpegSize(Bytes jpeg, int w, int h) {
    // FF C0 is the baseline frame header, so this works on baseline files only; a progressive one
    // has FF C2 there. After the marker come two bytes of length and one of precision, which puts
    // the size at offset 5.
    const size_t sof = Find(jpeg, "\xFF\xC0");
    // Height comes before width, each with its high byte first: 10000 is 0x2710, stored as 0x27,
    // 0x10. The fields have 16 bits, so 65535 is the most that can be claimed.
    jpeg[sof + 5] = uint8_t(h >> 8);
    jpeg[sof + 6] = uint8_t(h);
    jpeg[sof + 7] = uint8_t(w >> 8);
    jpeg[sof + 8] = uint8_t(w);
    return jpeg;
}

// A JPEG whose header claims samples of `bits` bits.
Bytes WithJpegPrecision(Bytes jpeg, int bits) {
    // The precision byte follows the two marker bytes and the two length bytes. Only the claim
    // changes; the scan still holds 8-bit data.
    jpeg[Find(jpeg, "\xFF\xC0") + 4] = uint8_t(bits);
    return jpeg;
}

// A baseline JPEG with a second frame header in the middle of its scan:
// libjpeg would pad the rows after it.
Bytes JpegWithAFrameHeaderInItsScan() {
    Bytes j = EncodeJpeg(Photo(64, 64), 64, 64);
    const size_t sos = Find(j, "\xFF\xDA");
    // The scan header's length counts its own two bytes but not the marker, so the compressed data
    // begins at sos + 2 + length.
    const size_t data = sos + 2 + (size_t(j[sos + 2]) << 8 | j[sos + 3]);
    // The two bytes are overwritten and not inserted, so the file keeps its length and its end
    // marker. The scan has to be longer than 201 bytes, which the 64x64 photo is there to provide.
    j[data + 200] = 0xFF;
    j[data + 201] = 0xC0;
    return j;
}

Bytes EncodePngInterlaced() {
    PngSpec s;
    // Neither 37 nor 29 is a multiple of 8, so the interlacing passes end in partial 8x8 blocks at
    // the right and bottom edges.
    s.width = 37;
    s.height = 29;
    s.interlaced = true;
    // Photo's rows hold four bytes a pixel; the colour type and depth are left at the PngSpec
    // defaults, which therefore have to describe such rows.
    s.rows = Photo(37, 29);
    return WritePng(s);
}

// An 8x8 grey TIFF whose InkNames tag names one ink for its three samples:
// libtiff refuses it with a message of two lines.
Bytes TiffWithTooFewInkNames() {
    // A little-endian header whose directory starts at byte 8, straight after it. No strip of
    // pixels is given, as the refusal is expected while the directory is read.
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Tag and value pairs: width 8, height 8, black-is-zero grey, 3 samples a pixel. TIFF wants a
    // directory's tags in ascending order, so InkNames (333) has to follow these.
    const uint16_t entries[][2] = {{256, 8}, {257, 8}, {262, 1}, {277, 3}};
    auto put16 = [&](unsigned v) { t.push_back(uint8_t(v)); t.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    // The entry count: the four in the table and InkNames. It must change with them, or the reader
    // takes the wrong bytes for entries.
    put16(5);
    for (const auto& [tag, value] : entries) {
        // A SHORT sits in the first two of the four value bytes. Writing it as a little-endian
        // 32-bit number puts it there and fills the rest with zeros.
        put16(tag), put16(3), put32(1), put32(value);  // SHORT, one value
    }
    // ASCII, two bytes with the closing zero. That fits in the entry's own four value bytes, so
    // 'A' written as a number gives the string itself and no offset is needed.
    put16(333), put16(2), put32(2), put32('A');  // InkNames: "A"
    // Offset 0 for the next directory: this is the last one.
    put32(0);
    return t;
}

// One row of the table. The files are functions so that they are built when their test runs:
// Cases() itself runs while tests are being registered, before a failure inside Find could be
// charged to any of them.
struct ReadCase {
    std::string name;
    std::function<Bytes()> file;
    // The picture expected (width 0: refused with `message`).
    int width = 0, height = 0;
    // Null in a refused case; the test returns before it would be called.
    std::function<Bytes()> expected;
    // 0 asks for equality byte by byte, and anything above it compares only the mean.
    double tolerance = 0;  // mean difference per channel allowed (lossy formats)
    // Matched as a part of the error, so a case can leave out numbers that depend on the encoder,
    // such as a file's total size.
    std::string message;
};

ReadCase Reads(std::string name, std::function<Bytes()> file, int w, int h, std::function<Bytes()> expected,
               double tolerance = 0) {
    return ReadCase{std::move(name), std::move(file), w, h, std::move(expected), tolerance, ""};
}
// Sets the width to 0, which is what the test looks at to tell a refusal from a picture.
ReadCase Refuses(std::string name, std::function<Bytes()> file, std::string message) {
    return ReadCase{std::move(name), std::move(file), 0, 0, nullptr, 0, std::move(message)};
}

// The names become test names, so googletest needs them unique and made of letters, digits and
// underscores only.
std::vector<ReadCase> Cases() {
    // The quadrants measure 24x16, whole 8x8 JPEG blocks, and the four grey stripes are 12 pixels
    // each. Bits pack evenly too: 48 one-bit pixels are 6 bytes.
    constexpr int W = 48, H = 32;
    auto q = [] { return Quadrants(W, H); };
    // `rows` must already be packed for the given type and depth; only the size is fixed here. The
    // palette and transparency stay empty for the types that have none.
    auto png = [](int type, int depth, bool interlaced, Bytes rows, Bytes palette = {}, Bytes trns = {}) {
        PngSpec s;
        s.width = W;
        s.height = H;
        s.colour_type = type;
        s.depth = depth;
        s.interlaced = interlaced;
        s.rows = std::move(rows);
        s.palette = std::move(palette);
        s.trns = std::move(trns);
        return WritePng(s);
    };
    std::vector<ReadCase> cases;
    // ----- PNG
    cases.push_back(Reads("PngRgbaWithTransparency", [] { return EncodePng(QuadrantsWithAlpha(W, H), W, H); }, W, H,
                          [] { return QuadrantsWithAlpha(W, H); }));
    cases.push_back(Reads("PngRgb8", [&] { return png(PNG_COLOR_TYPE_RGB, 8, false, Rgb(q())); }, W, H, q));
    cases.push_back(Reads("PngRgb16", [&] { return png(PNG_COLOR_TYPE_RGB, 16, false, Rgb(q(), true)); }, W, H, q));
    for (int depth : {1, 2, 4, 8, 16}) {
        // The file and the expected picture come from two runs of GreyStripes with the same
        // arguments, one keeping the rows and the other the reference.
        cases.push_back(Reads("PngGrey" + std::to_string(depth),
                              [=] { Bytes ref; return png(PNG_COLOR_TYPE_GRAY, depth, false, GreyStripes(W, H, depth, false, &ref)); },
                              W, H, [=] { Bytes ref; GreyStripes(W, H, depth, false, &ref); return ref; }));
    }
    // PNG allows grey with alpha only at 8 and 16 bits a sample.
    for (int depth : {8, 16}) {
        cases.push_back(Reads("PngGreyAlpha" + std::to_string(depth),
                              [=] { Bytes ref; return png(PNG_COLOR_TYPE_GRAY_ALPHA, depth, false, GreyStripes(W, H, depth, true, &ref)); },
                              W, H, [=] { Bytes ref; GreyStripes(W, H, depth, true, &ref); return ref; }));
    }
    for (int depth : {1, 2, 4, 8}) {
        // Palettes with a tRNS chunk: white is transparent.
        cases.push_back(Reads("PngPalette" + std::to_string(depth),
                              [=] {
                                  Bytes ref;
                                  Bytes rows = QuadrantIndices(W, H, depth, &ref, true);
                                  Bytes palette = QuadrantPalette();
                                  // A PNG palette may not have more entries than its depth can
                                  // index: 1 bit leaves 2 colours, 6 bytes, and the other depths
                                  // keep all 4, 12 bytes.
                                  palette.resize(size_t(std::min(4, 1 << depth)) * 3);
                                  return png(PNG_COLOR_TYPE_PALETTE, depth, false, rows, palette,
                                             depth == 1 ? Bytes{} : Bytes{255, 255, 255, 0});
                              },
                              W, H, [=] { Bytes ref; QuadrantIndices(W, H, depth, &ref, true); return ref; }));
    }
    cases.push_back(Reads("PngInterlaced", [] { return EncodePngInterlaced(); }, 37, 29, [] { return Photo(37, 29); }));
    // The 12 bytes cut off are the whole IEND chunk: length, type, no data and checksum. All the
    // image data is still there, so the picture is read.
    cases.push_back(Reads("PngWithoutIend", [] { Bytes p = EncodePng(Quadrants(W, H), W, H); return Cut(p, p.size() - 12); },
                          W, H, q));
    cases.push_back(Refuses("PngTruncatedInItsImageData", [] { return Cut(EncodePng(Photo(200, 150), 200, 150), 5000); },
                            "the PNG is truncated after 5000 bytes of the "));
    // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk, so the cut falls cleanly
    // between two chunks.
    cases.push_back(Refuses("PngHeaderOnly", [] { return Cut(EncodePng(Quadrants(W, H), W, H), 33); },
                            "the PNG is truncated after 33 bytes of the 45 bytes its chunks announce, before its image data"));
    cases.push_back(Refuses("PngDamagedImageData",
                            [] {
                                Bytes p = EncodePng(Photo(64, 64), 64, 64);
                                // The offset counts from the chunk's type, so this is byte 36 of
                                // its data. The XOR is sure to change the byte, whatever it was,
                                // and the file keeps its length, which makes this damage and not
                                // truncation.
                                p[Find(p, "IDAT") + 40] ^= 0x55;
                                return p;
                            },
                            "the PNG is damaged (IDAT: "));
    // 16384 is within the 32768 allowed for a side, so only the pixel count, 16384 * 16384 =
    // 268,435,456, can refuse it.
    cases.push_back(Refuses("PngBomb16384", [] { return PngBomb(16384); },
                            "the PNG claims 16384x16384 pixels (268.4 million), more than the 50 million a picture may have"));
    // The opposite of the bomb above: 40000 pixels are far below 50 million, so the side limit has
    // to refuse it on its own.
    cases.push_back(Refuses("PngTooWide",
                            [] {
                                PngSpec s;
                                s.width = 40000;
                                s.height = 1;
                                s.colour_type = PNG_COLOR_TYPE_GRAY;
                                s.depth = 1;
                                // One row of 40000 one-bit pixels takes 40000 / 8 = 5000 bytes.
                                s.rows.assign(5000, 0);
                                return WritePng(s);
                            },
                            "the PNG claims 40000x1 pixels, more than the 32768 a picture may have in either direction"));
    // ----- JPEG
    cases.push_back(Reads("JpegBaseline", [] { return EncodeJpeg(Quadrants(W, H), W, H); }, W, H, q, 4));
    cases.push_back(Reads("JpegProgressive", [] { return EncodeJpeg(Quadrants(W, H), W, H, {.progressive = true}); }, W,
                          H, q, 4));
    // The reference has equal red, green and blue, so every fourth byte is the grey plane the
    // encoder wants.
    cases.push_back(Reads("JpegGrey",
                          [] { Bytes ref; GreyStripes(W, H, 8, false, &ref); Bytes g; for (size_t i = 0; i < ref.size(); i += 4) g.push_back(ref[i]); return EncodeGreyJpeg(g, W, H); },
                          W, H, [] { Bytes ref; GreyStripes(W, H, 8, false, &ref); return ref; }, 4));
    cases.push_back(Reads("JpegAdobeCmyk", [] { return EncodeCmykJpeg(Quadrants(W, H), W, H, false); }, W, H, q, 4));
    cases.push_back(Reads("JpegAdobeYcck", [] { return EncodeCmykJpeg(Quadrants(W, H), W, H, true); }, W, H, q, 4));
    // The two bytes removed are the end marker, FF D9. The scan before it is complete, so nothing
    // of the picture is lost.
    cases.push_back(Reads("JpegWithoutEndMarker", [] { Bytes j = EncodeJpeg(Quadrants(W, H), W, H); return Cut(j, j.size() - 2); },
                          W, H, q, 4));
    cases.push_back(Reads("JpegProgressiveWithoutEndMarker",
                          [] { Bytes j = EncodeJpeg(Quadrants(W, H), W, H, {.progressive = true}); return Cut(j, j.size() - 2); },
                          W, H, q, 4));
    cases.push_back(Refuses("JpegTruncatedInsideItsScan", [] { return Cut(EncodeJpeg(Photo(200, 150), 200, 150), 6000); },
                            "the JPEG is truncated after 6000 bytes, inside its image data"));
    cases.push_back(Refuses("JpegProgressiveWithoutItsLastScan",
                            [] {
                                Bytes j = EncodeJpeg(Photo(200, 150), 200, 150, {.progressive = true});
                                // The cut falls exactly where the last scan's header begins. The
                                // earlier scans are whole, so a decoder could show a coarser
                                // picture, and the reader has to notice that one scan is absent.
                                return Cut(j, Find(j, "\xFF\xDA", true));
                            },
                            ", before its last scan"));
    cases.push_back(Refuses("JpegHeaderOnly", [] { return Cut(EncodeJpeg(Quadrants(W, H), W, H), 100); },
                            "the JPEG is truncated after 100 bytes, in its header"));
    // At 16x16 no size limit comes near, so the number of scans alone has to refuse it.
    cases.push_back(Refuses("JpegOf2080Scans", [] { return EncodeJpeg(Quadrants(16, 16), 16, 16, {.every_scan = true}); },
                            "the JPEG has more than 1000 scans, which no picture needs"));
    // libjpeg stops by jumping out of its decoder: in its header, before
    // the pixels exist, and at the end, once they do. Nothing it jumps over
    // is left behind (the sanitizer build sees every allocation).
    cases.push_back(Refuses("Jpeg12BitSamples", [] { return WithJpegPrecision(EncodeJpeg(Quadrants(W, H), W, H), 12); },
                            "the JPEG has 12-bit samples; only 8-bit JPEGs are read"));
    cases.push_back(Refuses("JpegFrameHeaderInItsScan", JpegWithAFrameHeaderInItsScan,
                            "the JPEG is damaged (Corrupt JPEG data: premature end of data segment)"));
    // Cut inside a scan and closed with an end marker, so that the file
    // does not run out: libjpeg warns and would pad the rest.
    for (const bool progressive : {false, true}) {
        cases.push_back(Refuses(std::string(progressive ? "JpegProgressive" : "Jpeg") + "CutInsideAScanThenEnded",
                                [=] {
                                    // Both cuts must land inside a scan, and a progressive file
                                    // spreads its data over several, so the two kinds have their
                                    // own offsets.
                                    Bytes j = Cut(EncodeJpeg(Photo(200, 150), 200, 150, {.progressive = progressive}),
                                                  progressive ? 3000 : 6000);
                                    j.insert(j.end(), {0xFF, 0xD9});
                                    return j;
                                },
                                "the JPEG is damaged (Corrupt JPEG data: premature end of data segment)"));
    }
    cases.push_back(Refuses("JpegWithBytesBeforeItsEndMarker",
                            [] {
                                Bytes j = EncodeJpeg(Quadrants(W, H), W, H);
                                // The bytes go in after the complete scan and before the two of
                                // the end marker. None is 0xFF, so they cannot be taken for a
                                // marker themselves.
                                j.insert(j.end() - 2, 100, 0x12);
                                return j;
                            },
                            "extraneous bytes before marker 0xd9)"));  // less the few the decoder had taken
    cases.push_back(Refuses("JpegTwoComponents", [] { return EncodeTwoComponentJpeg(16, 16); },
                            "the JPEG is in an unsupported colour space (an unknown colour space of 2 components)"));
    // The file behind the claim is a 48x32 picture, so the message also shows that the size is
    // checked before the scan is found too short for it.
    cases.push_back(Refuses("JpegClaiming60000Square", [] { return WithJpegSize(EncodeJpeg(Quadrants(W, H), W, H), 60000, 60000); },
                            "the JPEG claims 60000x60000 pixels, more than the 32768"));
    // Each side is within 32768, which leaves the pixel limit to refuse it: 10000 * 10000 is twice
    // the 50 million.
    cases.push_back(Refuses("JpegClaiming100Million", [] { return WithJpegSize(EncodeJpeg(Quadrants(W, H), W, H), 10000, 10000); },
                            "the JPEG claims 10000x10000 pixels (100.0 million), more than the 50 million"));
    // ----- GIF
    cases.push_back(Reads("Gif87a", [] { return WriteGif(W, H, QuadrantPalette(), {{0, 0, W, H, QuadrantGifIndices(W, H)}}, false); },
                          W, H, q));
    // The -1 names no transparent index; it is there so that the interlace flag after it can be
    // set.
    cases.push_back(Reads("Gif89aInterlaced",
                          [] { return WriteGif(W, H, QuadrantPalette(), {{0, 0, W, H, QuadrantGifIndices(W, H), -1, true}}); },
                          W, H, q));
    cases.push_back(Reads("GifImageSmallerThanItsScreenWithTransparency",
                          [] {
                              // A 24x16 image at 12,8 on a 48x32 screen; its white is transparent.
                              return WriteGif(W, H, QuadrantPalette(), {{12, 8, 24, 16, QuadrantGifIndices(24, 16), 3}});
                          },
                          W, H,
                          [] {
                              // All zero is transparent black, the value expected wherever the
                              // image does not cover the screen.
                              Bytes want(size_t(W) * H * 4, 0);
                              Bytes inner = Quadrants(24, 16);
                              for (int y = 0; y < 16; ++y)
                                  for (int x = 0; x < 24; ++x) {
                                      if (x >= 12 && y >= 8) continue;  // white: transparent
                                      // Moves the image to its place on the screen: its pixel 0,0
                                      // lands at 12,8, byte (8 * 48 + 12) * 4 = 1584 of the
                                      // expected picture.
                                      std::copy_n(&inner[(size_t(y) * 24 + x) * 4], 4, &want[(size_t(y + 8) * W + x + 12) * 4]);
                                  }
                              return want;
                          }));
    cases.push_back(Reads("GifAnimationShowsItsFirstFrame",
                          [] {
                              Bytes other(size_t(W) * H, 1), third(size_t(W) * H, 2);
                              // The later frames are of one colour each, a full one of index 1 and
                              // an 8x8 square of index 3 over the top left quadrant, so drawing
                              // either would change pixels of the first.
                              return WriteGif(W, H, QuadrantPalette(),
                                              {{0, 0, W, H, QuadrantGifIndices(W, H)}, {0, 0, W, H, other}, {8, 8, 8, 8, Bytes(64, 3)}});
                          },
                          W, H, q));
    cases.push_back(Reads("GifWithoutLeadingClearCode", GifWithoutLeadingClearCode, 2, 1, [] {
        Bytes want = Solid(2, 1, 255, 0, 0);
        // Bytes 4 to 6 are the second pixel's colour, turned from red to green; its alpha in byte
        // 7 stays as Solid made it.
        want[4] = 0, want[5] = 255, want[6] = 0;
        return want;
    }));
    // The one byte cut off is the trailer, the semicolon after the last image.
    cases.push_back(Reads("GifWithoutTrailer",
                          [] { Bytes g = WriteGif(W, H, QuadrantPalette(), {{0, 0, W, H, QuadrantGifIndices(W, H)}}); return Cut(g, g.size() - 1); },
                          W, H, q));
    cases.push_back(Reads("GifOnAZeroScreenTakesItsImagesSize",
                          [] { return WriteGif(0, 0, QuadrantPalette(), {{0, 0, W, H, QuadrantGifIndices(W, H)}}); }, W, H, q));
    cases.push_back(Refuses("GifEmpty35Bytes", EmptyGif, "the GIF's first image claims a size of 0x0 pixels: there is no picture to show"));
    cases.push_back(Refuses("GifTruncatedInItsImageData",
                            [] {
                                Bytes idx(200 * 150);
                                uint32_t seed = 1;
                                // The top two bits of a pseudo-random number give indices 0 to 3
                                // that LZW cannot shrink: 30000 of them need about 7500 bytes.
                                // Regular stripes might compress to under 3000, and then Cut would
                                // leave the file whole. The fixed seed makes the same file on each
                                // run.
                                for (uint8_t& i : idx) i = uint8_t((seed = seed * 1103515245u + 12345u) >> 30);
                                return Cut(WriteGif(200, 150, QuadrantPalette(), {{0, 0, 200, 150, idx}}), 3000);
                            },
                            "the GIF is truncated after 3000 bytes, in the image data of its first image"));
    cases.push_back(Refuses("GifScreenBomb",
                            [] {
                                Bytes g = WriteGif(W, H, QuadrantPalette(), {{0, 0, W, H, QuadrantGifIndices(W, H)}});
                                // Bytes 6 to 9 are the screen's width and height, 16 bits each.
                                // The image inside still says 48x32, so the refusal is about the
                                // screen.
                                g[6] = g[7] = g[8] = g[9] = 0xFF;
                                return g;
                            },
                            "the GIF's screen claims 65535x65535 pixels, more than the 32768"));
    // ----- WebP
    cases.push_back(Reads("WebpLosslessWithAlpha", [] { return EncodeWebp(QuadrantsWithAlpha(W, H), W, H, true); }, W, H,
                          [] { return QuadrantsWithAlpha(W, H); }));
    cases.push_back(Reads("WebpLossy", [] { return EncodeWebp(Quadrants(W, H), W, H, false); }, W, H, q, 6));
    // No tolerance is given, so the first frame has to come back byte for byte, and the plain grey
    // and purple frames after it must leave no trace.
    cases.push_back(Reads("WebpAnimationShowsItsFirstFrame",
                          [] { return EncodeAnimatedWebp({Quadrants(W, H), Solid(W, H, 9, 9, 9), Solid(W, H, 200, 0, 200)}, W, H); },
                          W, H, q));
    // The byte count in the message depends on the encoder, so the expected text stops before it.
    cases.push_back(Refuses("WebpTruncated", [] { Bytes w = EncodeWebp(Photo(200, 150), 200, 150, false); return Cut(w, w.size() / 2); },
                            "the WebP is truncated after "));
    // ----- TIFF
    for (int compression : {1, 5, 8, 32773}) {  // none, LZW, Deflate, PackBits
        cases.push_back(Reads("TiffRgbCompression" + std::to_string(compression),
                              [=] { return WriteTiff(Quadrants(W, H), W, H, {.compression = compression}); }, W, H, q));
    }
    // 40x24 is two and a half tiles across and one and a half down, so the right and bottom tiles
    // reach past the picture and their surplus has to be left out.
    cases.push_back(Reads("TiffTiled", [] { return WriteTiff(Photo(40, 24), 40, 24, {.tile = 16}); }, 40, 24,
                          [] { return Photo(40, 24); }));
    cases.push_back(Reads("TiffGrey",
                          [] { Bytes ref; GreyStripes(W, H, 8, false, &ref); return WriteTiff(ref, W, H, {.samples = 1}); },
                          W, H, [] { Bytes ref; GreyStripes(W, H, 8, false, &ref); return ref; }));
    cases.push_back(Reads("TiffPalette",
                          [] {
                              Bytes ref;
                              // The reference made here is opaque and not needed, as the expected
                              // picture is the plain quadrants.
                              const Bytes index = QuadrantIndices(W, H, 8, &ref, false);
                              Bytes pixels(index.size() * 4);  // the index in each pixel's first byte
                              for (size_t i = 0; i < index.size(); ++i) pixels[i * 4] = index[i];
                              return WriteTiff(pixels, W, H, {.palette = true, .colours = QuadrantPalette()});
                          },
                          W, H, q));
    cases.push_back(Reads("TiffRgbaWithTransparency", [] { return WriteTiff(QuadrantsWithAlpha(W, H), W, H, {.samples = 4}); },
                          W, H, [] { return QuadrantsWithAlpha(W, H); }));
    cases.push_back(Refuses("TiffTruncated", [] { Bytes t = WriteTiff(Photo(64, 64), 64, 64, {}); return Cut(t, t.size() / 2); },
                            "the TIFF is truncated after "));
    // WriteTiff takes four bytes a pixel even for one sample, hence the 160000 bytes for a single
    // row.
    cases.push_back(Refuses("TiffTooWide", [] { return WriteTiff(Bytes(size_t(40000) * 4, 0), 40000, 1, {.samples = 1}); },
                            "the TIFF claims 40000x1 pixels, more than the 32768 a picture may have in either direction"));
    // A library's message of several lines comes out as one.
    cases.push_back(Refuses("TiffMessageOfTwoLines", [] { return TiffWithTooFewInkNames(); },
                            "the TIFF is damaged in its header (Warning picture; Tag InkNames: Value 1 of NumberOfInks "
                            "is different from the SamplesPerPixel value 3)"));
    cases.push_back(Refuses("TiffCmykWithAlphaOf16Bits", [] { return WriteCmykAlpha16Tiff(8, 8); },
                            "the TIFF has a layout that cannot be read (CMYK, 5 samples of 16 bits)"));
    // ----- formats that are not read, and no picture at all
    cases.push_back(Refuses("Bmp", [] {
        // A 1x1 picture of 24 bits: 54 bytes of headers and one row padded to 4 bytes make the 58
        // the header states. The bytes after these 30 stay zero.
        const uint8_t head[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
        Bytes b(58, 0);
        std::copy(std::begin(head), std::end(head), b.begin());
        return b;
    }, "the file is a picture in the BMP format, which is not read (only PNG, JPEG, GIF, WebP and TIFF are)"));
    cases.push_back(Refuses("Ico", [] { return Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0}; },
                            "the file is a picture in the Windows icon (ICO) format, which is not read"));
    // The box type `ftyp` lies at byte 4, after the box's length, and the brand `heic` follows it.
    cases.push_back(Refuses("Heif", [] { return Bytes{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0}; },
                            "the file is a picture in the HEIF format, which is not read"));
    cases.push_back(Refuses("Text", [] { return Bytes{'h', 'e', 'l', 'l', 'o'}; },
                            "not a picture in a format that is read (PNG, JPEG, GIF, WebP and TIFF): its first bytes match none of them"));
    // Only the second byte of the signature changes and the rest is still a PNG, so this shows
    // that the whole signature counts.
    cases.push_back(Refuses("PngNamedButNotOne", [] { Bytes p = EncodePng(Quadrants(8, 8), 8, 8); p[1] = 'X'; return p; },
                            "not a picture in a format that is read"));
    cases.push_back(Refuses("Empty", [] { return Bytes{}; }, "the picture file is empty"));
    return cases;
}

class ReadsPicture : public testing::TestWithParam<ReadCase> {};

// Builds the case's file, reads it and goes one of two ways: a refusal is judged by its message, a
// picture by its size and then its pixels.
TEST_P(ReadsPicture, AsListed) {
    const ReadCase& c = GetParam();
    const Bytes file = c.file();
    content::Picture picture;
    std::string error;
    const bool ok = content::ReadPicture(file, picture, error);
    if (c.width == 0) {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.message), std::string::npos) << "message: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // Messages put a library's own words in brackets; an empty pair would mean that the
        // library's text was lost on the way.
        EXPECT_EQ(error.find("()"), std::string::npos) << error;
        // A refusal must not hand out pixels that were decoded before the fault was met.
        EXPECT_TRUE(picture.rgba.empty());
        return;
    }
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    const Bytes want = c.expected();
    // Stops here on a mismatch, as the loop below reads both buffers by the same index.
    ASSERT_EQ(picture.rgba.size(), want.size());
    double difference = 0;
    int first_wrong = -1;
    // Pixels start at multiples of four, so i | 3 is the alpha byte of the pixel that holds byte
    // i: for i = 5 it is 7. Alpha bytes are themselves compared in every pixel, transparent or
    // not.
    for (size_t i = 0; i < want.size(); ++i) {
        // A transparent pixel's colour is never seen: writers may drop it.
        if (want[i | 3] == 0 && (i & 3) != 3) continue;
        difference += std::abs(int(picture.rgba[i]) - int(want[i]));
        // Only the first wrong byte is kept, and only for exact cases; divided by 4 it gives the
        // pixel for the failure message.
        if (first_wrong < 0 && c.tolerance == 0 && picture.rgba[i] != want[i]) first_wrong = int(i);
    }
    // The mean is over all bytes, so the skipped colours and the alpha that matches count as no
    // difference and pull it down.
    difference /= double(want.size());
    if (c.tolerance == 0)
        EXPECT_EQ(first_wrong, -1) << "first wrong byte " << first_wrong << " (pixel " << first_wrong / 4 << ")";
    else
        EXPECT_LT(difference, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadsPicture, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Every format's reader holds a picture to the limits it is given (the
// fuzzer reads with fewer pixels than the packer): a 48x32 picture is read
// at exactly its size and refused one pixel or one column below it.
TEST(PictureLimits, EveryFormatTakesTheLimitsGiven) {
    constexpr int W = 48, H = 32;
    // The names are the words the reader's messages use, since the expected errors below are built
    // from them. That is why the GIF goes by its first image.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"PNG", EncodePng(Quadrants(W, H), W, H)},
        {"JPEG", EncodeJpeg(Quadrants(W, H), W, H)},
        {"GIF's first image", WriteGif(W, H, QuadrantPalette(), {{0, 0, W, H, QuadrantGifIndices(W, H)}})},
        {"WebP", EncodeWebp(Quadrants(W, H), W, H, true)},
        {"TIFF", WriteTiff(Quadrants(W, H), W, H, {})},
    };
    for (const auto& [format, file] : files) {
        SCOPED_TRACE(format);
        content::Picture picture;
        std::string error;
        // Both limits are inclusive: 48 * 32 = 1536 pixels and a side of 48 are exactly what is
        // allowed here.
        EXPECT_TRUE(content::ReadPicture(file, picture, error, {.pixels = W * H, .side = W})) << error;
        EXPECT_EQ(picture.width, W);
        EXPECT_FALSE(content::ReadPicture(file, picture, error, {.pixels = W * H - 1, .side = W}));
        // The whole text is compared, and `error` is used for all the calls, so each refusal has
        // to replace what was there.
        EXPECT_EQ(error, "the " + format + " claims 48x32 pixels, more than the 1535 a picture may have");
        // The pixel limit is back at the full 1536, so the width of 48 against 47 is the only
        // thing left to refuse; the height of 32 fits.
        EXPECT_FALSE(content::ReadPicture(file, picture, error, {.pixels = W * H, .side = W - 1}));
        EXPECT_EQ(error, "the " + format + " claims 48x32 pixels, more than the 47 a picture may have in either direction");
    }
}

// The format is found from the signature: a PNG is read whatever its bytes
// are called, and each format gets its name.
TEST(FindPictureFormat, BySignature) {
    EXPECT_EQ(content::FindPictureFormat(EncodePng(Quadrants(4, 4), 4, 4)), content::PictureFormat::Png);
    EXPECT_EQ(content::FindPictureFormat(EncodeJpeg(Quadrants(8, 8), 8, 8)), content::PictureFormat::Jpeg);
    EXPECT_EQ(content::FindPictureFormat(GifWithExtensions()), content::PictureFormat::Gif);
    EXPECT_EQ(content::FindPictureFormat(EncodeWebp(Quadrants(8, 8), 8, 8, true)), content::PictureFormat::Webp);
    EXPECT_EQ(content::FindPictureFormat(WriteTiff(Quadrants(8, 8), 8, 8, {})), content::PictureFormat::Tiff);
    // The three letters without a version after them are not enough to be taken for a GIF.
    EXPECT_EQ(content::FindPictureFormat(Bytes{'G', 'I', 'F'}), content::PictureFormat::Unknown);
}

// ------------------------------------------------------------ EXIF

// The file a camera writes for an upright scene `u` (w x h) when it was held
// so that the orientation tag says `orientation`: the stored picture is the
// scene turned the other way.
Bytes Stored(const Bytes& u, int w, int h, int orientation, int& sw, int& sh) {
    // Orientations 5 to 8 exchange rows and columns, so a 96x64 scene is stored as 64x96.
    const bool swap = orientation >= 5;
    sw = swap ? h : w;
    sh = swap ? w : h;
    Bytes s(u.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int tx = x, ty = y;  // where the upright pixel x,y is stored
            // Orientation 1 has no case and keeps the pixel where it is. Each mapping takes the
            // upright pixels to different places, so the stored picture is filled without gaps.
            switch (orientation) {
                case 2: tx = w - 1 - x; break;                  // mirrored
                case 3: tx = w - 1 - x, ty = h - 1 - y; break;  // upside down
                case 4: ty = h - 1 - y; break;                  // mirrored upside down
                case 5: tx = y, ty = x; break;                  // transposed
                case 6: tx = y, ty = w - 1 - x; break;          // stored turned a quarter left
                case 7: tx = h - 1 - y, ty = w - 1 - x; break;  // transverse
                case 8: tx = h - 1 - y, ty = x; break;          // stored turned a quarter right
            }
            // The row length is the stored one, `sw`. For orientation 6 and a 96x64 scene, the top
            // left pixel goes to column 0 of row 95, byte (95 * 64 + 0) * 4 = 24320.
            std::copy_n(&u[(size_t(y) * w + x) * 4], 4, &s[(size_t(ty) * sw + tx) * 4]);
        }
    return s;
}

// The parameters are the orientation and whether the EXIF block is big-endian, since its numbers
// may be in either byte order.
class ExifOrientation : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(ExifOrientation, ComesOutUpright) {
    const auto [orientation, big_endian] = GetParam();
    // The sides differ, so a forgotten exchange of width and height shows. The quadrants are
    // 48x32, both multiples of 16, so their edges fall between JPEG blocks however the scene is
    // turned.
    constexpr int W = 96, H = 64;
    const Bytes upright = Quadrants(W, H);
    int sw = 0, sh = 0;
    const Bytes stored = Stored(upright, W, H, orientation, sw, sh);
    const Bytes jpeg = EncodeJpeg(stored, sw, sh, {.exif_orientation = orientation, .big_endian = big_endian});

    content::Picture picture;
    std::string error;
    ASSERT_TRUE(content::ReadPicture(jpeg, picture, error)) << error;
    // The tag's value is reported as found, though the pixels have already been turned upright.
    EXPECT_EQ(picture.orientation, orientation);
    ASSERT_EQ(picture.width, W);
    ASSERT_EQ(picture.height, H);
    // Each quadrant's middle has its colour.
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        // The middles are at x 24 or 72 and y 16 or 48, well away from the edges where JPEG blurs
        // the colours.
        const int x = quadrant % 2 ? W * 3 / 4 : W / 4, y = quadrant / 2 ? H * 3 / 4 : H / 4;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(picture.rgba[(size_t(y) * W + x) * 4 + k], kQuadrant[quadrant][k], 6) << "quadrant " << quadrant;
    }

    // Packed, it is the picture an upright file of the scene gives.
    content::PreparedPicture packed, reference;
    ASSERT_TRUE(content::PreparePicture(jpeg, packed, error)) << error;
    ASSERT_TRUE(content::PreparePicture(EncodeJpeg(upright, W, H), reference, error)) << error;
    // The source size is that of the upright picture, not of the 64x96 that is stored for
    // orientations 5 to 8.
    EXPECT_EQ(packed.source_width, W);
    EXPECT_EQ(packed.source_height, H);
    Decoded a, b;
    ASSERT_TRUE(DecodeWithGiflib(packed.gif, a));
    ASSERT_TRUE(DecodeWithGiflib(reference.gif, b));
    double difference = 0;
    // Compares the colours that the indices stand for and not the indices, because two files
    // packed separately may order their colour tables differently.
    for (size_t i = 0; i < a.indices.size(); ++i)
        for (int k = 0; k < 3; ++k)
            difference += std::abs(int(a.table[a.indices[i] * 3 + k]) - int(b.table[b.indices[i] * 3 + k]));
    // Turning the scene before the lossy encoding changes the errors it makes, so the two need
    // only agree to a mean of 4 levels a channel.
    EXPECT_LT(difference / double(a.indices.size() * 3), 4.0);
}

// The end of Range is left out, so this is 1 to 8, each in both byte orders: 16 tests.
INSTANTIATE_TEST_SUITE_P(OneToEight, ExifOrientation,
                         testing::Combine(testing::Range(1, 9), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return "Orientation" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Motorola" : "Intel");
                         });

// A TIFF's Orientation tag means what EXIF's does.
class TiffOrientation : public testing::TestWithParam<int> {};

TEST_P(TiffOrientation, ComesOutUpright) {
    constexpr int W = 24, H = 16;
    const Bytes upright = Quadrants(W, H);
    int sw = 0, sh = 0;
    const Bytes stored = Stored(upright, W, H, GetParam(), sw, sh);
    content::Picture picture;
    std::string error;
    ASSERT_TRUE(content::ReadPicture(WriteTiff(stored, sw, sh, {.orientation = GetParam()}), picture, error)) << error;
    EXPECT_EQ(picture.orientation, GetParam());
    ASSERT_EQ(picture.width, W);
    ASSERT_EQ(picture.height, H);
    // Byte for byte, unlike the JPEG test: the TIFF keeps its pixels exactly, so any difference
    // comes from the turning.
    EXPECT_TRUE(picture.rgba == upright);
}

INSTANTIATE_TEST_SUITE_P(OneToEight, TiffOrientation, testing::Range(1, 9));

// A tag outside 1..8 is no orientation: the picture stays as stored.
TEST(ExifOrientationTag, OutsideOneToEightLeavesThePictureAsStored) {
    // 9 is the first value past the valid ones. Taken for one of the turning orientations, it
    // would give a picture 16 wide, which the width below would show.
    const Bytes jpeg = EncodeJpeg(Quadrants(32, 16), 32, 16, {.exif_orientation = 9});
    content::Picture picture;
    std::string error;
    ASSERT_TRUE(content::ReadPicture(jpeg, picture, error)) << error;
    // The invalid value is reported as 1, the orientation that means upright, and not as the 9 in
    // the file.
    EXPECT_EQ(picture.orientation, 1);
    EXPECT_EQ(picture.width, 32);
}

}  // namespace

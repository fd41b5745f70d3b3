// The seed pictures of the fuzz targets that read a picture, from the test
// generator: every colour depth, interlaced or not, at offsets, our own
// encoder's streams, and a few damaged ones.
#pragma once
#include <cstdint>
#include <vector>

#include "gifgen.h"

// Builds the shared list of GIF byte strings in memory, in a fixed order, going from pictures
// encoded at each depth from 1 to 8 bits to streams put together from parts. The seed writers
// number their files by this order and one takes just the front entry, so inserting a picture
// shifts the seeds after it.
inline std::vector<std::vector<uint8_t>> seed_pictures() {
    std::vector<std::vector<uint8_t>> pictures;
    const auto put = [&](const std::vector<uint8_t>& gif) { pictures.push_back(gif); };
    for (int bits = 1; bits <= 8; ++bits) {
        for (bool interlaced : {false, true}) {
            gifgen::Picture p;
            p.bits = bits;
            p.interlaced = interlaced;
            p.width = 24 + bits;
            p.height = 3 + 2 * bits;
            // left + width is 324 at every depth, so each image runs 4 columns past a 320-wide
            // screen. At 8 bits it is 32 wide and starts at 292.
            p.left = 300 - bits;
            p.top = bits * 20;
            p.content = bits % 2 ? gifgen::Content::Noise : gifgen::Content::Smooth;
            put(gifgen::encode(p));
        }
    }
    gifgen::Picture full;
    put(gifgen::encode(full));
    gifgen::Picture cut;
    cut.width = 64, cut.height = 48, cut.content = gifgen::Content::Noise;
    std::vector<uint8_t> truncated = gifgen::encode(cut);
    // Keeps the first two thirds of the bytes, so the file ends before its image data does.
    truncated.resize(truncated.size() * 2 / 3);
    put(truncated);
    for (bool leading_clear : {false, true}) {
        gifgen::Picture p;
        p.width = 80, p.height = 60, p.content = gifgen::Content::Noise;
        gifgen::Parts parts;
        parts.colors = gifgen::make_colors(8, 2);
        parts.width = 80, parts.height = 60;
        parts.image_data = gifgen::lzw_encode(gifgen::make_pixels(p), 8, {leading_clear, false, 31});
        put(gifgen::assemble(parts));
    }
    gifgen::Parts codes;
    codes.screen_flags = 0x81;
    codes.colors = gifgen::make_colors(2, 1);
    codes.width = 16, codes.height = 4;
    // With 2-bit colours, 4 is the clear code, 5 the end and 6 the first free entry. After 4 and
    // 1, code 6 is used just as it is being defined and gives 1 1. After the double clear and 2,
    // code 7 is beyond the next free entry, 6, so it names nothing yet.
    codes.image_data = gifgen::pack_codes({4, 1, 6, 4, 4, 2, 7, 3, 5}, 2);
    put(gifgen::assemble(codes));
    return pictures;
}

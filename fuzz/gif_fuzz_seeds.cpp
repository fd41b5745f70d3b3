// gif_fuzz_seeds DIR: writes the fuzzer's seed corpus, pictures from the
// test generator: every colour depth, interlaced or not, at offsets, our
// own encoder's streams, and a few damaged ones.
#include <cstdio>
#include <string>

#include "gifgen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gif_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    bool ok = true;
    const auto put = [&](const std::vector<uint8_t>& gif) {
        ok = ok && !gif.empty() && gifgen::write_file(dir + "/seed-" + std::to_string(++n) + ".gif", gif);
    };
    for (int bits = 1; bits <= 8; ++bits) {
        for (bool interlaced : {false, true}) {
            gifgen::Picture p;
            p.bits = bits;
            p.interlaced = interlaced;
            p.width = 24 + bits;
            p.height = 3 + 2 * bits;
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
    codes.image_data = gifgen::pack_codes({4, 1, 6, 4, 4, 2, 7, 3, 5}, 2);
    put(gifgen::assemble(codes));
    if (!ok) {
        std::fprintf(stderr, "gif_fuzz_seeds: cannot write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

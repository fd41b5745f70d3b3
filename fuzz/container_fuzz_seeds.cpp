// container_fuzz-seeds DIR: writes the container target's seed corpus: a
// stored text block followed by each seed picture, and a few blocks cut
// short.
#include <cstdio>
#include <string>

#include "intro/container.h"
#include "seed_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: container_fuzz-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string text = "The stars go by, the band bounces, and the text goes round and round. ";
    std::vector<uint8_t> block(TextLength);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(uint8_t(text[i % text.size()]) - ScrambleShift);
    int n = 0;
    bool ok = true;
    const auto put = [&](const std::vector<uint8_t>& bytes) {
        ok = ok && gifgen::write_file(dir + "/seed-" + std::to_string(++n), bytes);
    };
    for (const std::vector<uint8_t>& gif : seed_pictures()) {
        std::vector<uint8_t> bytes = block;
        bytes.insert(bytes.end(), gif.begin(), gif.end());
        put(bytes);
    }
    put(std::vector<uint8_t>(block.begin(), block.begin() + 100));
    put({});
    if (!ok) {
        std::fprintf(stderr, "container_fuzz-seeds: cannot write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

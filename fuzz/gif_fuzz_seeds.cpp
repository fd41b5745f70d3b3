// gif_fuzz-seeds DIR: writes the decoder target's seed corpus, the seed
// pictures as they are.
#include <cstdio>
#include <string>

#include "seed_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gif_fuzz-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    for (const std::vector<uint8_t>& gif : seed_pictures()) {
        if (gif.empty() || !gifgen::write_file(dir + "/seed-" + std::to_string(++n) + ".gif", gif)) {
            std::fprintf(stderr, "gif_fuzz-seeds: cannot write to %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}

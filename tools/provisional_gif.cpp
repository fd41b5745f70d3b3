// provisional-gif OUT: writes the provisional picture the build packs until
// assets/picture.gif exists.
#include <cstdio>

#include "gifgen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: provisional-gif OUT.gif\n");
        return 2;
    }
    const std::vector<uint8_t> gif = gifgen::provisional_picture();
    if (gif.empty() || !gifgen::write_file(argv[1], gif)) {
        std::fprintf(stderr, "provisional-gif: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

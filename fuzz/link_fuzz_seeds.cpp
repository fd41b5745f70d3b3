// link_fuzz-seeds DIR: writes the link target's seed corpus: the intro=
// values of a stored text block followed by each seed picture, and of a
// few blocks cut short, with their check and as links made before it.
#include <cstdio>
#include <string>

#include "content/link.h"
#include "intro/container_format.h"
#include "seed_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: link_fuzz-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<uint8_t> block(TextLength, uint8_t(' ' - ScrambleShift));
    int n = 0;
    bool ok = true;
    const auto put = [&](const std::vector<uint8_t>& bytes) {
        const std::string checked = content::IntroLink("", bytes).substr(sizeof "#intro=" - 1);
        for (const std::string& value : {content::Base64Url(bytes), checked}) {
            const std::vector<uint8_t> file(value.begin(), value.end());
            ok = ok && gifgen::write_file(dir + "/seed-" + std::to_string(++n), file);
        }
    };
    for (const std::vector<uint8_t>& gif : seed_pictures()) {
        std::vector<uint8_t> bytes = block;
        bytes.insert(bytes.end(), gif.begin(), gif.end());
        put(bytes);
        bytes.resize(bytes.size() - 2);
        put(bytes);
    }
    put(std::vector<uint8_t>(block.begin(), block.begin() + 100));
    if (!ok) {
        std::fprintf(stderr, "link_fuzz-seeds: cannot write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

// page_address_fuzz-seeds DIR: writes the page target's seed corpus:
// addresses with every setting, other parts and broken escapes, an intro
// link of a seed picture, and the base64 of blocks as a page holds them.
#include <cstdio>
#include <string>
#include <vector>

#include "content/link.h"
#include "content/page.h"
#include "seed_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_address_fuzz-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<uint8_t> blocks(8, 'T');
    const auto gif = seed_pictures().front();
    blocks.insert(blocks.end(), gif.begin(), gif.end());
    const std::vector<std::string> seeds = {
        "#keys=2000:space,2001:ctrl-break&clock=virtual&memory=64&look=vga&pace=display&start=picture",
        "#top&KEYS=300:SPACE&Look=Smooth&section-2&x=%zz&keysx=1&Clock=VIRTUAL",
        "#keys=1%3&memory=%0a1&&&look=%00",
        "#look=vga&intro=" + content::Base64Url(blocks),
        "\n" + content::Base64(blocks) + "\n",
    };
    int n = 0;
    bool ok = true;
    for (const std::string& s : seeds) {
        const std::string path = dir + "/seed-" + std::to_string(++n);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ok = ok && f && std::fwrite(s.data(), 1, s.size(), f) == s.size();
        if (f) ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "page_address_fuzz-seeds: cannot write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

// tune_fuzz-seeds SOURCE_DIR DIR: writes the tune target's seed corpus: our
// own tunes (MOD, XM, S3M) whole, and each cut at its patterns and at its
// samples, where the loaders' bounds matter.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tune_fuzz-seeds SOURCE_DIR DIR\n");
        return 2;
    }
    const std::string source = argv[1], dir = argv[2];
    int n = 0;
    bool ok = true;
    for (const char* name : {"evening-grid.mod", "star-drift.xm", "band-bounce.s3m"}) {
        std::ifstream in(source + "/assets/tunes/" + name, std::ios::binary);
        const std::vector<char> tune{std::istreambuf_iterator<char>(in), {}};
        ok = ok && !tune.empty();
        for (size_t keep : {tune.size(), tune.size() / 2, tune.size() / 8, size_t(1100), size_t(400)}) {
            std::ofstream out(dir + "/seed-" + std::to_string(++n), std::ios::binary);
            out.write(tune.data(), std::streamsize(std::min(keep, tune.size())));
            ok = ok && bool(out);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "tune_fuzz-seeds: cannot read the tunes or write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

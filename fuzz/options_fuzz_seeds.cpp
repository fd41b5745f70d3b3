// options_fuzz-seeds DIR: writes the option target's seed corpus, command
// lines as a user gives them (arguments separated by NUL bytes).
#include <cstdio>
#include <string>
#include <vector>

// Turns each sample command line into one seed, the bytes of its arguments joined into a single
// string, and writes them to DIR as seed-1, seed-2 and so on. DIR must exist already, since fopen
// makes no folders, and the first file that fails ends the run with status 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: options_fuzz-seeds DIR\n");
        return 2;
    }
    // The last two entries are a bare frame list and a bare key script, because the target also
    // hands its whole input to those two parsers.
    const std::vector<std::vector<std::string>> lines = {
        {"--headless", "--keys", "2000:space,30:ctrl-break,7:q", "--trace", "t.txt", "--dump-frames", "d",
         "--frames", "200,2000-2100,1-20", "--memory", "640", "--max-frames", "9"},
        {"--record", "intro.mp4", "--keys", "4845:space", "--memory", "0"},
        {"--scale", "3", "--aspect", "square", "--fullscreen", "--pace", "display", "--stats"},
        {"--help"},
        {"--version"},
        {"--headless", "--frames", "1-4000000000", "--dump-frames", "x"},
        {"1-10000000,20000000-30000000"},
        {"400:space,400:enter,1:esc,9:a,10:0"},
    };
    int n = 0;
    for (const auto& line : lines) {
        std::string bytes;
        // The NUL goes between arguments only: one at the end would make the target read an extra
        // empty argument. {"--scale", "3"} becomes 7 + 1 + 1 = 9 bytes.
        for (size_t i = 0; i < line.size(); ++i) bytes += (i ? std::string(1, '\0') : "") + line[i];
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(++n);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "options_fuzz-seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

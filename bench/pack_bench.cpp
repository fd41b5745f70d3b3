// The packer's picture reader: what a picture bomb costs next to real
// pictures, in time and in the packer's peak memory. And the show's GIF
// written by content/ beside giflib writing the same pixels.
//
//   build/bench/pack_bench
//
// Targets: a 16384x16384 PNG bomb is refused in under 0.1 s and the whole
// zorvex-pack run that refuses it stays under 20 MB (its peak RSS).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/read/read.h"
#include "content/show_gif.h"
#include "content_images.h"

namespace {

namespace fs = std::filesystem;
using content_test::Photo;

std::vector<uint8_t> Bomb() {
    static const std::vector<uint8_t> bomb = content_test::PngBomb(16384);
    return bomb;
}

std::vector<uint8_t> Picture(int which) {
    switch (which) {
        case 0: return Bomb();
        case 1: return content_test::EncodePng(Photo(1600, 1200), 1600, 1200);
        case 2: return content_test::EncodeJpeg(Photo(1600, 1200), 1600, 1200);
        case 3: return content_test::EncodeWebp(Photo(1600, 1200), 1600, 1200, false);
        default: return content_test::WriteTiff(Photo(1600, 1200), 1600, 1200, {.compression = 5});
    }
}
const char* const kNames[] = {"png_bomb_16384x16384", "png_1600x1200", "jpeg_1600x1200", "webp_1600x1200",
                              "tiff_lzw_1600x1200"};

// ReadPicture alone: refused (the bomb) or read.
void ReadPicture(benchmark::State& state) {
    const std::vector<uint8_t> file = Picture(int(state.range(0)));
    state.SetLabel(std::string(kNames[state.range(0)]) + ", " + std::to_string(file.size()) + " bytes");
    for (auto _ : state) {
        content::Picture picture;
        std::string error;
        benchmark::DoNotOptimize(content::ReadPicture(file, picture, error));
    }
}
BENCHMARK(ReadPicture)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The whole zorvex-pack run on the picture, as a user starts it; reports its
// peak resident memory.
void PackCommand(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("zorvex-pack-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path picture = dir / "picture", text = dir / "text.txt", out = dir / "zorvex.exe";
    content_test::WriteBytes(picture, Picture(int(state.range(0))));
    content_test::WriteBytes(text, {'h', 'i'});
    const std::string pack = std::string(ZORVEX_BINARY_DIR) + "/zorvex-pack";
    const std::string from = std::string(ZORVEX_BINARY_DIR) + "/zorvex.exe";
    long peak_kb = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            const std::string log = (dir / "log.txt").string();
            if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(126);
            execl(pack.c_str(), pack.c_str(), "--picture", picture.c_str(), "--text", text.c_str(), "--out",
                  out.c_str(), "--from", from.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        peak_kb = std::max(peak_kb, usage.ru_maxrss);
    }
    state.counters["peak_MB"] = double(peak_kb) / 1024.0;
    state.SetLabel(kNames[state.range(0)]);
    fs::remove_all(dir);
}
BENCHMARK(PackCommand)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// 320x200 pixels: a photo as the quantiser leaves it (many strings, the
// table filling and starting anew) and noise of 256 colours (the worst).
std::vector<uint8_t> ShowPixels(int which) {
    std::vector<uint8_t> pixels(320 * 200);
    if (which == 0) {
        const std::vector<uint8_t> photo = Photo(320, 200);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((photo[4 * i] >> 5) << 5 | (photo[4 * i + 1] >> 5) << 2 | photo[4 * i + 2] >> 6);
    } else {
        uint32_t seed = 1;
        for (uint8_t& p : pixels) p = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    return pixels;
}
const char* const kShowPixelNames[] = {"photo", "noise"};

void EncodeShowGif(benchmark::State& state) {
    const std::vector<uint8_t> pixels = ShowPixels(int(state.range(0)));
    content::Rgb8Palette palette{};
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(content::EncodeReaderGif(pixels, palette, error));
    state.SetLabel(kShowPixelNames[state.range(0)]);
}
BENCHMARK(EncodeShowGif)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void EncodeShowGifWithGiflib(benchmark::State& state) {
    const std::vector<uint8_t> pixels = ShowPixels(int(state.range(0)));
    const std::vector<uint8_t> palette(768, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(content_test::WriteGif(
            320, 200, palette, {{.left = 0, .top = 0, .width = 320, .height = 200, .indices = pixels}}, false));
    state.SetLabel(kShowPixelNames[state.range(0)]);
}
BENCHMARK(EncodeShowGifWithGiflib)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

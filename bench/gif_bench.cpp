// Decoding a 320x200 picture of 256 colours, smooth and noise: our decoder
// (the show's loader steps onto the BackPage) against giflib and stb_image
// on the same bytes. Prints ns per pixel and each decoder's ratio to giflib.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gifgen.h"
#include "graphics/pages.h"
#include "picture/gif.h"
#include "picture/lzw.h"
#include "picture/plot.h"
#include "picture/resource.h"
#include "platform/dos_file.h"
#include "platform/host.h"

namespace {

// 320 x 200 pixels. Each timed iteration decodes one picture, so an iteration's time divided by
// this is the time per pixel.
constexpr double kPixels = 64000;

// Encodes each kind of picture on its first request and keeps it, so the decoders all get the same
// bytes. The returned reference stays valid when the other kind is added, because std::map doesn't
// move its entries.
const std::vector<uint8_t>& Picture(gifgen::Content content) {
    static std::map<gifgen::Content, std::vector<uint8_t>> pictures;
    auto& gif = pictures[content];
    if (gif.empty()) {
        gifgen::Picture p;
        p.content = content;
        p.seed = 7;
        gif = gifgen::encode(p);
    }
    return gif;
}

const char* NameOf(gifgen::Content c) { return c == gifgen::Content::Smooth ? "smooth" : "noise"; }

// One decode of the show's loader: open, header, descriptor, cursor,
// decoder, close; the page is the BackPage of a fresh machine.
bool ZorvexDecode(const std::string& name) {
    pc::DosFile file;
    GifScreen screen = {};
    GifImage image = {};
    GifPalette colors = {};
    bool ok = OpenResource(file, name, 0) == 0;
    // The read stands left of && ok, so it runs even after a failed step while ok keeps the
    // failure. Only the decoder is skipped then; the close is always reached.
    ok = ReadGifScreen(file, screen, colors) == 0 && ok;
    ok = ReadGifImage(file, image) == 0 && ok;
    ResetPixelCursor(image);
    if (ok) ok = DecodeGifImage(file, screen, image);
    CloseResource(file);
    return ok;
}

void BM_Zorvex(benchmark::State& state, gifgen::Content content) {
    const std::vector<uint8_t>& gif = Picture(content);
    const std::string name = std::string("bench-") + NameOf(content) + ".gif";
    pc::files_serve(name, gif);
    pc::reset();
    InitGraphics();
    SelectDrawPage(true);
    // The result must be giflib's, or the timing means nothing.
    ZorvexDecode(name);
    auto decoded = gifgen::decode(gif);
    // An empty result is caught before it is dereferenced. The whole page is compared, not just a
    // sample of it.
    if (!decoded || std::memcmp(BackPage, gifgen::placed_page(*decoded).data(), PageBytes) != 0) {
        state.SkipWithError("our page differs from giflib's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZorvexDecode(name));
        // Makes the compiler treat the page's bytes as read, so the decoder's writes count as
        // used.
        benchmark::ClobberMemory();
    }
}

// Read position for giflib's input callback. It borrows the bytes, which must outlive the decoder
// using them.
struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* m = static_cast<Memory*>(gif->UserData);
    // Near the end the count is cut short: with 10 bytes, at = 8 and length = 5, n is 2 and at
    // becomes 10; the next call returns 0. Since at never passes the size, the subtraction can't
    // wrap.
    const size_t n = std::min(size_t(length), m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return int(n);
}

void BM_Giflib(benchmark::State& state, gifgen::Content content) {
    const std::vector<uint8_t>& gif = Picture(content);
    for (auto _ : state) {
        // A new reader each time starts again at byte 0. giflib keeps its address as UserData, so
        // it must live until the file is closed.
        Memory m{&gif, 0};
        int error = 0;
        GifFileType* file = DGifOpen(&m, ReadMemory, &error);
        if (!file || DGifSlurp(file) != GIF_OK) {
            state.SkipWithError("giflib failed");
            break;
        }
        benchmark::DoNotOptimize(file->SavedImages[0].RasterBits[0]);
        // Closing is inside the timed loop, so giflib's freeing counts towards its time.
        DGifCloseFile(file, &error);
    }
}

void BM_Stb(benchmark::State& state, gifgen::Content content) {
    const std::vector<uint8_t>& gif = Picture(content);
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // The final 0 asks for the picture's own channel count. stb_image expands a GIF's indices
        // to RGBA, work that giflib's index raster doesn't include.
        stbi_uc* pixels = stbi_load_from_memory(gif.data(), int(gif.size()), &w, &h, &n, 0);
        if (!pixels) {
            state.SkipWithError("stb_image failed");
            break;
        }
        benchmark::DoNotOptimize(pixels[0]);
        stbi_image_free(pixels);
    }
}

// Prints the usual table, then ns per pixel and the ratio to giflib.
class PixelReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // The fastest of the repetitions counts: the machine is shared.
            if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "min") continue;
            // The key is the registered name, such as "smooth" after "zorvex/", and Finalize looks
            // it up in that form. The time is in the unit set by Register, so 128000 ns gives 2 ns
            // per pixel.
            ns_per_pixel_[r.run_name.function_name] = r.GetAdjustedRealTime() / kPixels;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-8s %-10s %10s %14s\n", "picture", "decoder", "ns/pixel", "giflib / this");
        for (const char* picture : {"smooth", "noise"}) {
            const auto giflib = ns_per_pixel_.find(std::string("giflib/") + picture);
            for (const char* decoder : {"zorvex", "giflib", "stb_image"}) {
                const auto it = ns_per_pixel_.find(std::string(decoder) + "/" + picture);
                // A decoder without a stored time, for instance one filtered out on the command
                // line, gets no row.
                if (it == ns_per_pixel_.end()) continue;
                // Above 1 means faster than giflib: 3.0 ns for giflib against 1.5 ns gives 2.00x.
                // Without a giflib time the ratio prints as 0.
                const double ratio = giflib != ns_per_pixel_.end() ? giflib->second / it->second : 0;
                std::printf("%-8s %-10s %10.3f %13.2fx\n", picture, decoder, it->second, ratio);
            }
        }
    }

private:
    std::map<std::string, double> ns_per_pixel_;
};

// Needs at least one value, as it dereferences the result; the seven repetitions supply them.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The statistic's name "min" and the nanosecond unit must agree with what PixelReporter selects
// and prints.
void Register(const char* name, void (*fn)(benchmark::State&, gifgen::Content), gifgen::Content content) {
    benchmark::RegisterBenchmark(name, fn, content)
        ->Unit(benchmark::kNanosecond)
        ->Repetitions(7)
        ->ComputeStatistics("min", Fastest)
        ->DisplayAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
    for (gifgen::Content content : {gifgen::Content::Smooth, gifgen::Content::Noise}) {
        const std::string picture = NameOf(content);
        Register(("zorvex/" + picture).c_str(), BM_Zorvex, content);
        Register(("giflib/" + picture).c_str(), BM_Giflib, content);
        Register(("stb_image/" + picture).c_str(), BM_Stb, content);
    }
    // Repetitions run interleaved unless told otherwise: on a shared machine
    // every decoder then sees the same spells of load.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    // A prefix test, so the user's own setting wins whether it turns interleaving on or off.
    for (char* a : args) given = given || std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    // Goes in behind the program name. The string is not const because the library takes char*,
    // and it must outlive the call to Initialize.
    if (!given) args.insert(args.begin() + 1, interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    // Initialize has taken out the flags it knows and lowered count; anything left besides the
    // program name ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    PixelReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// zorvex-gif FILE.gif OUT.page
// zorvex-gif --repeat N FILE.gif OUT.page
//
// Runs the show's picture display on FILE (offset 0: the name as it stands)
// on a stand-in PC with nobody watching, and writes OUT.page: the 64000
// bytes of the BackPage (all 0 before, so it holds exactly the pixels
// placed) followed by the 768 bytes of WorkPalette. Prints one line
// "screen=S image=I decoded=yes|no|skipped".
//
// With --repeat N the file is read once and served from memory, decoded N
// times, and a last line "ns-per-pixel X" gives the median time of the
// decoding alone per image pixel.
//
// A FILE it cannot open, or that is not a regular file, is an error (exit
// code 1), as is an OUT it cannot write (see files/output.h) and a line it
// cannot print.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/container.h"
#include "files/input.h"
#include "files/output.h"
#include "files/quoted.h"
#include "graphics/pages.h"
#include "graphics/palette.h"
#include "picture/display.h"
#include "picture/gif.h"
#include "picture/lzw.h"
#include "picture/plot.h"
#include "picture/resource.h"
#include "platform/dos_file.h"
#include "platform/host.h"

#ifndef ZORVEX_VERSION
#define ZORVEX_VERSION "0"
#endif

namespace {

constexpr const char kUsage[] =
    "usage: zorvex-gif FILE.gif OUT.page\n"
    "       zorvex-gif --repeat N FILE.gif OUT.page\n"
    "       zorvex-gif --help | --version\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// A wrong command line: what is wrong, and where the usage is.
int usage_error(const std::string& line) {
    std::fprintf(stderr, "zorvex-gif: %s\nTry 'zorvex-gif --help'.\n", files::message_line(line).c_str());
    return 2;
}

// A fresh machine with the BackPage as the drawing page, all 0.
void power_on() {
    pc::reset();
    InitGraphics();
    SelectDrawPage(true);
}

const char* decoded_word(PictureDecoding d) {
    switch (d) {
    case PictureDecoding::Done:
        return "yes";
    case PictureDecoding::Stopped:
        return "no";
    case PictureDecoding::Skipped:
        break;
    }
    return "skipped";
}

// The steps ShowPicture takes, with the decoding timed; nanoseconds, or a
// negative value when a status left the decoding out.
double timed_decode(const std::string& name) {
    pc::DosFile file;
    GifScreen screen = {};
    GifImage image = {};
    GifPalette colors = {};
    const int16_t opened = OpenResource(file, name, 0);
    const int16_t header = ReadGifScreen(file, screen, colors);
    const int16_t descriptor = ReadGifImage(file, image);
    ResetPixelCursor(image);
    double ns = -1;
    if (opened == 0 && header == 0 && descriptor == 0) {
        const auto start = std::chrono::steady_clock::now();
        DecodeGifImage(file, screen, image);
        const auto stop = std::chrono::steady_clock::now();
        ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count());
    }
    CloseResource(file);
    return ns;
}

// The picture must be a regular file this user can open; a FIFO or a
// device is refused at once instead of blocking or reading forever.
bool can_read(const std::string& name, std::string& error) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = "cannot open " + name + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    if (!S_ISREG(st.st_mode)) {
        error = "cannot read " + name + ": it is not a regular file";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    files::ignore_write_signals();
    // The options come first, each once: --name=value is --name value, as
    // GNU programs take it, and an empty value is refused as a missing one.
    std::vector<std::string> args(argv + 1, argv + argc);
    long repeat = 0;
    bool repeat_given = false;
    while (!args.empty() && args[0].rfind("--", 0) == 0) {
        const std::string arg = args[0];
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        args.erase(args.begin());
        if (name == "--help" || name == "--version") {
            if (equals != std::string::npos) return usage_error(name + " takes no value");
            if (name == "--help") {
                std::fputs(kUsage, stdout);
            } else {
                std::puts("zorvex-gif " ZORVEX_VERSION);
            }
            return 0;
        }
        if (name != "--repeat") return usage_error("unknown option " + files::quoted(name));
        if (repeat_given) return usage_error("--repeat given twice");
        repeat_given = true;
        if (equals == std::string::npos && args.empty()) return usage_error("--repeat needs a count");
        const std::string count = equals == std::string::npos ? args[0] : arg.substr(equals + 1);
        if (equals == std::string::npos) args.erase(args.begin());
        if (count.empty()) return usage_error("--repeat needs a count, not an empty one");
        char* end = nullptr;
        repeat = std::strtol(count.c_str(), &end, 10);
        if (*end != '\0' || repeat < 1 || repeat > 1000000 || !std::isdigit(static_cast<unsigned char>(count[0])))
            return usage_error("--repeat takes a count from 1 to 1000000, not " + files::quoted(count));
    }
    if (args.size() != 2) return usage();
    if (args[0].empty() || args[1].empty()) return usage_error("a file name is empty");
    const std::string& name = args[0];
    const std::string& out = args[1];
    files::protect_own_program();
    files::protect(name, "the picture this run reads");

    std::string error;
    if (!can_read(name, error)) {
        std::fprintf(stderr, "zorvex-gif: %s\n", files::message_line(error).c_str());
        return 1;
    }
    std::vector<double> times;
    if (repeat > 0) {
        auto bytes = files::read_bounded(name, files::kPictureLimit, "picture", error);
        if (!bytes) {
            std::fprintf(stderr, "zorvex-gif: %s\n", files::message_line(error).c_str());
            return 1;
        }
        pc::files_serve(name, std::move(*bytes));
        for (long i = 0; i < repeat; ++i) {
            power_on();
            const double ns = timed_decode(name);
            if (ns >= 0) times.push_back(ns);
        }
    }

    power_on();
    try {
        ShowPicture(name, 0);
    } catch (const pc::ProgramEnd& end) {
        std::fprintf(stderr, "zorvex-gif: the program ended inside the decoder (exit code %d)\n", end.code);
        return 1;
    }
    std::vector<uint8_t> page(BackPage, BackPage + PageBytes);
    page.insert(page.end(), WorkPalette.rgb, WorkPalette.rgb + sizeof WorkPalette.rgb);
    if (!files::write_file(out, page, error)) {
        std::fprintf(stderr, "zorvex-gif: %s\n", files::message_line(error).c_str());
        return 1;
    }
    std::printf("screen=%d image=%d decoded=%s\n", PictureShown.ScreenStatus, PictureShown.ImageStatus,
                decoded_word(PictureShown.Decoding));
    if (repeat > 0) {
        double per_pixel = 0;
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            const double median = times.size() % 2 ? times[times.size() / 2]
                                                   : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
            const double pixels = std::max(1.0, double(PictureImage.Width) * double(PictureImage.Height));
            per_pixel = median / pixels;
        }
        std::printf("ns-per-pixel %.3f\n", per_pixel);
    }
    // The page is in place; a line that could not be written (a closed
    // pipe) still fails the run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zorvex-gif: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

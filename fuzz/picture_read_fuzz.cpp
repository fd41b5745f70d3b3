// Arbitrary bytes as the picture file zorvex-pack is given, through
// ReadPicture (each format's own library behind it). Besides what the
// sanitizers see, it checks that a refusal is one line with words in it and
// that a picture read has the size and pixels it claims, within the limits.
// Pictures are taken up to 32768 pixels, with sides as long as the packer
// takes: a few bytes can claim a picture of millions of pixels that decodes
// (a GIF's screen may be far larger than its image), and one such input
// would take as long as thousands of others. The code that reads and refuses sizes is the same at any limit.
// The resampler behind it (FitPicture) parses nothing and costs the whole
// 320x200 picture on every input whatever its size: its tests take the
// shapes that matter, the tiny, the huge and the thin.
#include <cstdint>
#include <span>
#include <string>

#include "content/read/read.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Small enough that no picture takes long to decode.
constexpr content::PictureLimits kLimits{.pixels = 32768, .side = content::kMaxPictureSide};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    content::Picture picture;
    std::string error;
    if (!content::ReadPicture(std::span<const uint8_t>(data, size), picture, error, kLimits)) {
        Check(!error.empty() && error.find('\n') == std::string::npos && error.find("()") == std::string::npos);
        Check(picture.rgba.empty());
        return 0;
    }
    Check(picture.width >= 1 && picture.height >= 1);
    Check(picture.width <= kLimits.side && picture.height <= kLimits.side);
    Check(int64_t(picture.width) * picture.height <= kLimits.pixels);
    Check(picture.rgba.size() == size_t(picture.width) * size_t(picture.height) * 4);
    Check(picture.orientation >= 1 && picture.orientation <= 8);
    return 0;
}

// Arbitrary bytes as the picture file zorvex-pack is given: through
// ReadPicture (each format's own library behind it) and, for a picture it
// reads, through FitPicture. Besides what the sanitizers see, it checks
// that a refusal is one line with words in it and that a picture read has
// the size and pixels it claims, within the limits.
#include <cstdint>
#include <span>
#include <string>

#include "tools/pack.h"
#include "tools/picture_read.h"
#include "tools/reader-gif.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tools::Picture picture;
    std::string error;
    if (!tools::ReadPicture(std::span<const uint8_t>(data, size), picture, error)) {
        Check(!error.empty() && error.find('\n') == std::string::npos && error.find("()") == std::string::npos);
        Check(picture.rgba.empty());
        return 0;
    }
    Check(picture.width >= 1 && picture.height >= 1);
    Check(picture.width <= tools::kMaxPictureSide && picture.height <= tools::kMaxPictureSide);
    Check(int64_t(picture.width) * picture.height <= tools::kMaxPicturePixels);
    Check(picture.rgba.size() == size_t(picture.width) * size_t(picture.height) * 4);
    Check(picture.orientation >= 1 && picture.orientation <= 8);
    // The resampler only on pictures of a size a few bytes can honestly
    // claim, so that one input stays well inside the time limit.
    if (int64_t(picture.width) * picture.height <= 4'000'000) {
        std::vector<uint8_t> rgb = tools::FitPicture(picture.rgba.data(), picture.width, picture.height);
        Check(rgb.size() == size_t(tools::kPictureWidth) * tools::kPictureHeight * 3);
    }
    return 0;
}

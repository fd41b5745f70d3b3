// Arbitrary bytes as the picture file zorvex-pack is given, through
// ReadPicture (each format's own library behind it). Besides what the
// sanitizers see, it checks that a refusal is one line with words in it and
// that a picture read has the size and pixels it claims, within the limits.
// The resampler behind it (FitPicture) parses nothing and costs the whole
// 320x200 picture on every input whatever its size: its tests take the
// shapes that matter, the tiny, the huge and the thin.
#include <cstdint>
#include <span>
#include <string>

#include "tools/picture_read.h"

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
    return 0;
}

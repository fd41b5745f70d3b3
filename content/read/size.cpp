// The refusal of a picture from the size its header claims, before any
// pixel is decoded: its own file, since the maker page refuses with the
// same words without the readers.
#include <cstdio>
#include <string>

#include "content/read/size.h"

namespace content::read {

bool CheckSize(const char* format, int64_t width, int64_t height, const PictureLimits& limits, std::string& error) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) {
        error = std::string("the ") + format + " claims a size of " + size + " pixels: there is no picture to show";
        return false;
    }
    if (width > limits.side || height > limits.side) {
        error = std::string("the ") + format + " claims " + size + " pixels, more than the " +
                std::to_string(limits.side) + " a picture may have in either direction";
        return false;
    }
    if (width * height > limits.pixels) {
        if (limits.pixels % 1000000 != 0) {
            error = std::string("the ") + format + " claims " + size + " pixels, more than the " +
                    std::to_string(limits.pixels) + " a picture may have";
            return false;
        }
        char millions[32];
        std::snprintf(millions, sizeof millions, "%.1f", double(width * height) / 1e6);
        error = std::string("the ") + format + " claims " + size + " pixels (" + millions +
                " million), more than the " + std::to_string(limits.pixels / 1000000) +
                " million a picture may have";
        return false;
    }
    return true;
}

}  // namespace content::read

// The refusal of a picture from the size its header claims (size.cpp).
#pragma once
#include <cstdint>
#include <string>

#include "content/read/read.h"

namespace content::read {

// Checks the size a header claims against the limits; on failure `error`
// tells the size and the limit.
bool CheckSize(const char* format, int64_t width, int64_t height, const PictureLimits& limits, std::string& error);

}  // namespace content::read

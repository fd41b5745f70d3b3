// The readers of each format behind ReadPicture, and what they share.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "tools/picture_read.h"

namespace tools::read {

using Bytes = std::span<const uint8_t>;

// Checks the size a header claims against the limits; on failure `error`
// tells the size and the limit.
bool CheckSize(const char* format, int64_t width, int64_t height, std::string& error);

// "truncated after 5000 bytes" and the like, with thousands kept plain.
std::string Count(uint64_t n, const char* unit);

bool ReadPng(Bytes file, Picture& out, std::string& error);
bool ReadJpeg(Bytes file, Picture& out, std::string& error);
bool ReadGif(Bytes file, Picture& out, std::string& error);
bool ReadWebp(Bytes file, Picture& out, std::string& error);
bool ReadTiff(Bytes file, Picture& out, std::string& error);

}  // namespace tools::read

// The tune an intro may carry (a tracker module in its picture, see
// content/container.h), taken out for the hosts that play it. The show
// itself never reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

// The tune of the container at `path` (the program's own zorvex.exe): its
// bytes, empty when the intro carries none. nullopt with a one-line `error`
// when the file cannot be read or holds no whole container.
std::optional<std::vector<uint8_t>> read_program_tune(const std::string& path, std::string& error);

// The tune of an intro's blocks as a page or a link carries them (the text
// block of `text_length` bytes, then the picture); empty when they carry
// none.
std::vector<uint8_t> blocks_tune(std::span<const uint8_t> blocks, size_t text_length);

}  // namespace host

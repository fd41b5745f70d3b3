// Minimal PNG writing: 8-bit indexed and 24-bit RGB images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// `palette_rgb8` holds 256 entries of 8-bit red, green, blue.
std::vector<uint8_t> encode_png_indexed(int width, int height, const uint8_t* pixels,
                                        const uint8_t* palette_rgb8);
std::vector<uint8_t> encode_png_rgb(int width, int height, const uint8_t* rgb);

}  // namespace host

// Pictures for the content tests: a photo-like image, PNG and JPEG files of
// it, a GIF with extensions, and decoding with giflib.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace content_test {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A picture of a few hundred colours, like a photo: smooth light, a disc,
// grain. RGBA, row by row.
std::vector<uint8_t> Photo(int width, int height);
std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, int width, int height);
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgba, int width, int height);

// A GIF89a by giflib: a 120x90 screen holding a 100x60 image at 10,15,
// interlaced, with a local table, a comment and a transparent colour; the
// image has red, green and blue thirds from left to right.
std::vector<uint8_t> GifWithExtensions();

// A GIF decoded by giflib: its first image's indices and its global table.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> table;  // 8-bit red, green, blue
};
bool DecodeWithGiflib(const std::vector<uint8_t>& bytes, Decoded& out);

}  // namespace content_test

// A picture in memory made into the show's GIF: fitted into 320x200 and
// quantised into the palette entries the show leaves to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

// Fits an RGBA image into 320x200 RGB, keeping its shape as the picture is
// shown (320x200 fill a 4:3 screen, so its pixels are 1.2 times as high as
// wide), centred and letterboxed in black; transparent parts show black.
// An image of exactly 320x200 is taken pixel for pixel. An image without
// pixels (a side of 0) gives an empty vector, and so does one the resampler
// found no memory for.
std::vector<uint8_t> FitPicture(const uint8_t* rgba, int width, int height);

// Quantises 320x200 RGB into a palette whose entries 192..223 keep the text
// gradient: the picture gets entry 0 (black) and entries 1..191 and
// 224..255. Returns the GIF, or an empty vector with `error`; when memory
// ran out, `out_of_memory` (where given) is set too. The quantiser runs on
// one thread.
std::vector<uint8_t> QuantiseToReaderGif(const std::vector<uint8_t>& rgb, int& colors, std::string& error,
                                         bool* out_of_memory = nullptr);

// For tests: from now on, allocation `n` (0 the first) of each quantising
// fails as if memory had run out; -1 lets every one through.
void FailQuantiserAllocation(long n);

// True for the palette entries a converted picture may use.
inline bool IsPictureEntry(int index) { return index < 192 || index > 223; }

}  // namespace content

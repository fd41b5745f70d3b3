// Crisp scaling of a screen image: an integer prescale (every source pixel
// the same whole number of pixels wide and tall), then a smooth stretch to
// the exact target size, so no pixel is wider than its neighbour and nothing
// blurs more than the last fraction of a pixel.
#pragma once
#include <cstdint>
#include <vector>

#include "host/screen.h"

namespace host {

// Scales an RGB image (3 bytes a pixel) of sw x sh to dw x dh into `dst`
// (dw * dh * 3 bytes).
void scale_rgb(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh);

// A snapshot as RGB at its native size (320 x 200 or 720 x 400).
void snapshot_rgb(const Snapshot& s, std::vector<uint8_t>& rgb);

}  // namespace host

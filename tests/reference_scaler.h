// The scaling the window and the recorder must draw, written plainly: RGB
// bytes, each target pixel from the formula, nothing skipped or cached. The
// real scalers (host/scaler.h) are checked against it pixel for pixel.
#pragma once
#include <cstdint>
#include <vector>

#include "host/look.h"
#include "host/screen.h"

namespace reference {

// Scales an RGB image (3 bytes a pixel) of sw x sh to dw x dh into `dst`
// (dw * dh * 3 bytes), in `look` where the height allows it. Across: source
// pixels widened by the whole factor dw / sw, then stretched linearly to dw
// with 8-bit weights; down: host::row_taps.
void scale_rgb(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh,
               host::Look look = host::Look::Crisp);

// A snapshot as RGB at its own size: mode 13h through its palette.
void snapshot_rgb(const host::Snapshot& s, std::vector<uint8_t>& rgb);

}  // namespace reference

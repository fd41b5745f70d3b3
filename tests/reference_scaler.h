// The scaling the window and the recorder must draw, written plainly: RGB
// bytes, each target pixel from the formula, nothing skipped or cached. The
// real scalers (host/scaler.h) are checked against it pixel for pixel.
#pragma once
#include <cstdint>
#include <vector>

#include "host/look.h"
#include "host/screen.h"

namespace reference {

// How one target row is made from two source rows, as its own formula
// says: (row a * wa + row b * wb + 128) / 256.
struct RowWeights {
    int a = 0, b = 0, wa = 0, wb = 0;
    bool operator==(const RowWeights&) const = default;
};

// The rows of a picture sh rows tall scaled to dh: crisp (below 800 rows,
// or asked for), the rows widened by the whole factor dh / sh and then
// stretched linearly with weights rounded to the nearest 256th; VGA, each
// of 200 lines scanned twice (a text screen's 400 once), each target row
// the tube's brightness over its own height, shared between the lines it
// covers (64 points a row, rounded to the nearest 256th).
std::vector<RowWeights> row_weights(int sh, int dh, host::Look look);

// Scales an RGB image (3 bytes a pixel) of sw x sh to dw x dh into `dst`
// (dw * dh * 3 bytes), in `look` where the height allows it. Across: source
// pixels widened by the whole factor dw / sw, then stretched linearly to dw
// with 8-bit weights; down: row_weights.
void scale_rgb(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh,
               host::Look look = host::Look::Crisp);

// A snapshot as RGB at its own size: mode 13h through its palette.
void snapshot_rgb(const host::Snapshot& s, std::vector<uint8_t>& rgb);

}  // namespace reference

#include "intro/wave.h"

#include <cmath>
#include <cstdlib>

namespace {

// Pi as the 6-byte real format holds it: 40 significant bits.
constexpr double kPi = 3.14159265358830;

// The run-time library's sine in its 6-byte real format is accurate to about
// 1e-11, which double arithmetic matches everywhere except at the peaks: its
// sine never reaches 1 in magnitude, but gives 1 - 6 * 2^-40 at 90 degrees
// and -(1 - 7 * 2^-40) at 270. Only those two angles of the table come
// closer to +-1 than 2^-38, so they are taken over as they are; the product
// with any amplitude then truncates to one less than the amplitude's
// magnitude there, as it does with the 6-byte reals.
double RealSine(double radians) {
    const double s = std::sin(radians);
    if (s > 1.0 - 0x1p-38) return 1.0 - 6 * 0x1p-40;
    if (s < -(1.0 - 0x1p-38)) return -(1.0 - 7 * 0x1p-40);
    return s;
}

}  // namespace

int16_t WaveTable[WaveEntries] = {};

void BuildWaveTable(int16_t amplitude) {
    for (int i = 1; i <= WaveEntries; ++i) {
        const double radians = ((double(i) * 1.125) * kPi) / 180.0;
        const int32_t t = int32_t(RealSine(radians) * double(amplitude));  // toward zero
        WaveTable[i - 1] = int16_t(-std::abs(t));
    }
}

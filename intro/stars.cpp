/*
 * Drifts single-pixel stars to the right at three speeds, overpainting each with colour 0 instead
 * of saving what lay beneath it. InitStars only sets positions; they first show when MoveStars
 * runs.
 */
#include "intro/stars.h"

#include "graphics/pages.h"
#include "graphics/pixels.h"
#include "platform/runtime.h"

namespace {

struct Layer {
    int16_t step;   // pixels per frame
    uint8_t color;
};
constexpr Layer kLayers[3] = {{1, 216}, {2, 208}, {3, 196}};

constexpr int16_t kWrapColumn = 306;  // a star found here or beyond goes back
constexpr int16_t kRestartColumn = 10;

}  // namespace

Star Stars[StarCount] = {};

void InitStars(Star (&stars)[StarCount], int16_t rows, int16_t first) {
    for (Star& s : stars) {
        // With 79 rows from 120, y lies between 120 and 198.
        s.y = int16_t(first + pc::random_below(uint16_t(rows)));
        s.x = int16_t(pc::random_below(PageWidth));
    }
}

void MoveStars(Star (&stars)[StarCount]) {
    SelectDrawPage(false);
    for (int layer = 0; layer < 3; ++layer) {
        for (int n = 0; n < StarsPerLayer; ++n) {
            Star& s = stars[layer * StarsPerLayer + n];
            SetColor(0);
            PutPixel(s.x, s.y);
            // Tested before the step: a layer 3 star at 305 is still drawn at 308 and goes back on
            // the next call.
            if (s.x >= kWrapColumn) {
                s.x = kRestartColumn;  // not drawn in this frame
                continue;
            }
            s.x = int16_t(s.x + kLayers[layer].step);
            SetColor(kLayers[layer].color);
            PutPixel(s.x, s.y);
        }
    }
    SetColor(1);
    SelectDrawPage(true);
}

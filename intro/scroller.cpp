#include "intro/scroller.h"

#include <cstring>

#include "graphics/font.h"
#include "graphics/pages.h"
#include "graphics/rects.h"
#include "intro/intro.h"
#include "intro/scrolltext.h"
#include "intro/stars.h"
#include "intro/wave.h"
#include "platform/keyboard.h"

namespace {

constexpr int kRotationsPerFrame = 3;
constexpr int16_t kEraserSourceX = 40;
constexpr int16_t kEraserStartX = 294;
constexpr int16_t kNewGlyphX = 304;
// The window copied to the screen each frame: rows 155 to 170 of the
// BackPage (five rows of picture above the band, the band, ground below),
// sliding one column right per frame.
constexpr int16_t kWindowTop = 155;
constexpr int16_t kWindowBottom = 170;
constexpr int16_t kWindowLeft = 10;    // plus the frame number in the step
constexpr int16_t kWindowRight = 306;  // plus the frame number; 296 columns move
constexpr int16_t kScreenLeft = 10;
constexpr int16_t kUprightTop = 140;   // plus the wave's offset
constexpr int16_t kMirroredTop = 153;  // minus the wave's offset

// Moves every entry of the wave one place toward the front; the first goes
// to the back.
void RotateWave() {
    const int16_t first = WaveTable[0];
    std::memmove(WaveTable, WaveTable + 1, sizeof WaveTable - sizeof WaveTable[0]);
    WaveTable[WaveEntries - 1] = first;
}

void CaptureBand() {
    GetBlock(ScrollerX, ScrollerY, int16_t(ScrollerX + ScrollerWidth + 1), int16_t(ScrollerY + 7),
             BandBlock);
}

// A missing node (a list shorter than the scroller needs) counts as a blank.
uint8_t CharacterOf(const TextNode* node) { return node ? node->character : uint8_t(' '); }
const TextNode* NextOf(const TextNode* node) { return node ? node->next : nullptr; }

}  // namespace

void RunScroller() {
    GetBlock(kEraserSourceX, ScrollerY, int16_t(ScrollerX + 41), int16_t(ScrollerY + 8), EraserBlock);
    PutBlock(kEraserStartX, ScrollerY, EraserBlock);
    for (;;) {
        const TextNode* node = TextHead;
        for (int i = 1; i <= kLeadGlyphs; ++i) {
            DrawGlyph(int16_t(ScrollerX + 8 * (i - 1)), ScrollerY, CharacterOf(node), 8);
            node = NextOf(node);
        }
        CaptureBand();
        for (;;) {
            for (int16_t j = 1; j <= kFramesPerStep; ++j) {
                for (int k = 0; k < kRotationsPerFrame; ++k) RotateWave();
                WaitRetraceStart();
                const int16_t w = WaveTable[0];
                CopyBand(BackPage, VgaPage, int16_t(j + kWindowLeft), kWindowTop,
                         int16_t(j + kWindowRight), kWindowBottom, kScreenLeft,
                         int16_t(kUprightTop + w));
                CopyBandMirrored(BackPage, VgaPage, int16_t(j + kWindowLeft), kWindowTop,
                                 int16_t(j + kWindowRight), kWindowBottom, kScreenLeft,
                                 int16_t(kMirroredTop - w));
                MoveStars(Stars);
            }
            // The band moves eight pixels left, the place at its right end is
            // cleared and the next character drawn there.
            PutBlock(int16_t(ScrollerX - 8), ScrollerY, BandBlock);
            PutBlock(int16_t(ScrollerX + ScrollerWidth - 8), ScrollerY, EraserBlock);
            DrawGlyph(kNewGlyphX, ScrollerY, CharacterOf(node), 8);
            node = NextOf(node);
            CaptureBand();
            if (pc::key_pressed()) break;
            if (NextOf(node) == nullptr) break;  // the last node is never drawn
        }
        if (pc::key_pressed()) return;
    }
}

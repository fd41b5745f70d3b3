// The main program: start-up order and the fixed order of the show.
#pragma once
#include <cstdint>

// The frames before the scroller, one retrace each: the text screen's wipe,
// ShowPicture's wait before it sets the picture's colours, and the
// picture opening from the centre. The scroller's first character step
// begins at the retrace after them.
constexpr int kWipeSteps = 13;
constexpr int kPictureWaits = 1;
constexpr int kRevealSteps = 159;
constexpr uint32_t kScrollerFirstFrame = kWipeSteps + kPictureWaits + kRevealSteps + 1;

extern int16_t ScrollerX;
extern int16_t ScrollerY;
extern int16_t ScrollerWidth;
extern uint8_t* BandBlock;
extern uint8_t* EraserBlock;

// One step of the text-screen wipe toward the middle.
void CloseTextScreen();
// Prepares the wave, the font, the scroller's geometry and its two blocks.
void InitScroller();

// The whole program: starts the modules, runs the show once and ends with
// its exit code (pc::ProgramEnd).
[[noreturn]] void ZorvexMain();

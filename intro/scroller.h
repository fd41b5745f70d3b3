// The scroller: the scroll text sliding left through its black band, the
// band bouncing on the wave with an upside-down copy below it, and the stars.
#pragma once

constexpr int kLeadGlyphs = 39;    // glyphs drawn before the band is first captured
constexpr int kFramesPerStep = 8;  // one glyph width, one pixel a frame
// A pass draws the scroll text's nodes after the lead glyphs, all but the
// last: one character step each.
constexpr int StepsPerPass(int nodes) { return nodes - kLeadGlyphs - 1; }

// Runs until a key is waiting at the end of a character step or of a pass;
// the key is left in the buffer.
void RunScroller();

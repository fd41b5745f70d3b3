// The scroller: the scroll text sliding left through its black band, the
// band bouncing on the wave with an upside-down copy below it, and the stars.
#pragma once

// Runs until a key is waiting at the end of a character step or of a pass;
// the key is left in the buffer.
void RunScroller();

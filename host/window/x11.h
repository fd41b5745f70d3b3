// What the window learns from X itself when SDL's X11 driver is in use:
// a window destroyed from outside, or a connection that is gone.
#pragma once

namespace host {

// Puts our handlers in place of Xlib's defaults (which print a dump of the
// failed request and exit with 1): an error about a window or drawable
// that is gone marks the window as lost; a lost connection writes one line
// and ends the process at once with exit code 255, since Xlib cannot go on
// after it. Does nothing when libX11 is not loaded.
void watch_x11();

// Whether X said that the window is gone.
bool x11_window_lost();

}  // namespace host

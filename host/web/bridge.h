// The program's side of the bridge to the page: every call from the
// program into the page's script (each an EM_JS function in bridge.cpp
// that calls one hook of Module.hooks, which host/web/bridge.js lists with
// what it may do), and the calls the page makes into the program. Nothing
// else in the program names JavaScript.
#pragma once
#include <emscripten/em_macros.h>

#include <cstdint>

// A call that waits for the page (EM_ASYNC_JS: the program yields
// through Asyncify meanwhile) is imported under its own name.
#define ZORVEX_ASYNC(name) EM_IMPORT(__asyncjs__##name)

extern "C" {

// ---- The page's clock and turns
double web_now();                 // ms
void web_animation_frame() ZORVEX_ASYNC(web_animation_frame);       // waits for the next animation frame (async)
void web_yield() ZORVEX_ASYNC(web_yield);                 // lets the page have a turn (async)

// ---- The canvas
int web_canvas_width();
int web_canvas_height();
// The picture goes to the box x, y, w, h of the canvas (which is cleared);
// it shows a screen of source_width x source_height.
void web_placed(int x, int y, int w, int h, int source_width, int source_height);
// The rectangle x, y, w, h of the width x height picture at `rgba`, drawn
// at at_x, at_y.
void web_put(const uint8_t* rgba, int width, int height, int at_x, int at_y, int x, int y, int w, int h);
// The smooth look: the PC's own pixels (rows first_row to end_row changed)
// stretched by the browser to the box box_x, box_y, box_w, box_h.
void web_show_native(const uint8_t* rgba, int width, int height, int first_row, int end_row, int box_x, int box_y,
                     int box_w, int box_h);
void web_note(const char* note);  // the look's note, "" for none
void web_shown(uint32_t frame);   // frame `frame` is on the canvas

// ---- The run and its state
uint32_t web_virtual_target();            // the retrace the virtual clock runs to
void web_virtual_pause(uint32_t frame) ZORVEX_ASYNC(web_virtual_pause);   // waits at `frame` for the clock (async)
void web_start(int virtual_clock, const char* look, const char* pace, int sound_on);
// Both wait for "Play again" or a new address (async).
void web_ended(int code, const char* note) ZORVEX_ASYNC(web_ended);
void web_refuse(const char* why) ZORVEX_ASYNC(web_refuse);
void web_title(const char* title);        // the page's title; "" for its own
void web_toggle_fullscreen();
int web_lock_state();                     // Caps Lock 8 | Num Lock 16

// ---- The intro's tune (host/web/player/sound.js; played by host/web/tune/)
// The run's tune, before web_start: the module's bytes, length 0 for none.
void web_tune(const uint8_t* module, int length);
// Retrace `frame` starts with the DAC at `dac` (768 bytes): its samples.
void web_tune_frame(uint32_t frame, const uint8_t* dac);

// ---- The address and the page's blocks
int web_address_changed();
int web_hash_length();                    // in UTF-8 bytes
void web_hash_copy(char* to, int size);
// The blocks element's parts (0 its text, 1-3 its offsets and length):
// the length of one in bytes, -1 where it is missing, -2 without the
// element; a copy of at most its first size - 1 bytes, which says how
// many it wrote.
int web_block_part_length(int part);
int web_block_part_copy(int part, char* to, int size);
// The element's text decoded by the browser, held for web_blocks_take: its
// length in bytes; -2 without the element; -1 where the browser has no
// strict decoder, the text is longer than `most` or empty, or the decoder
// refuses it (the program then reads the text itself, and says why). The
// strict decoder reads base64 as content::ReadBase64 does: blanks between
// the characters, whole groups of four, at most two '=' and no bits left.
int web_blocks_decode(int most);
void web_blocks_take(uint8_t* to);        // the decoded bytes, once

// ---- Save as video (host/web/video/export.cpp); the page's side is
// window.zorvexVideoHooks, set by the video script while it wants a video.
int web_video_wanted();
void web_video_taken();
int web_video_keys_length();
void web_video_keys_copy(char* to, int size);
uint32_t web_video_frames();
// Each resolves with 1 when the video is to stop (async).
int web_video_counted(uint32_t frames, int code) ZORVEX_ASYNC(web_video_counted);
// The frame's picture and the DAC it had (768 bytes), for its sound.
int web_video_frame(const uint8_t* bgrx, int width, int height, uint32_t frame, const uint8_t* dac)
    ZORVEX_ASYNC(web_video_frame);
void web_video_end(uint32_t frames, int code, const char* why) ZORVEX_ASYNC(web_video_end);
void web_video_breathe() ZORVEX_ASYNC(web_video_breathe);

// ---- The calls of the page into the program (EMSCRIPTEN_KEEPALIVE;
// page.cpp, and bridge.cpp for zorvex_fit_content):
//   zorvex_press()          a click or a tap as a key
//   zorvex_redraw()         the canvas was resized or cleared
//   zorvex_screen_text()    the text screen as UTF-8, for tests
//   zorvex_frame_rgba(), zorvex_frame_size()  the screen last shown, for tests
//   zorvex_fit_content(w, h)  the 4:3 box the picture takes in w x h: x, y, w, h
}

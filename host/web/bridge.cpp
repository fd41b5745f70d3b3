// Each call of bridge.h as the hook of Module.hooks it calls (bridge.js,
// which names every hook with a '$' that the page's build shortens).
#include "host/web/bridge.h"

#include <emscripten.h>

#include "host/look.h"

// EM_JS calls into JavaScript and returns when the hook does; EM_ASYNC_JS suspends the C++ caller
// until the awaited promise settles, so the browser can work meanwhile.
EM_JS(double, web_now, (), { return Module.hooks.$now(); });
EM_ASYNC_JS(void, web_animation_frame, (), { await Module.hooks.$animationFrame(); });
EM_ASYNC_JS(void, web_yield, (), { await Module.hooks.$yieldTurn(); });

EM_JS(int, web_canvas_width, (), { return Module.hooks.$canvasWidth(); });
EM_JS(int, web_canvas_height, (), { return Module.hooks.$canvasHeight(); });
EM_JS(void, web_placed, (int x, int y, int w, int h, int source_width, int source_height),
      { Module.hooks.$placed(x, y, w, h, source_width, source_height); });
// The hook gets `rgba` as a plain number, an address in the module's memory, and has to read the
// pixels from there itself.
EM_JS(void, web_put, (const uint8_t* rgba, int width, int height, int at_x, int at_y, int x, int y, int w, int h),
      { Module.hooks.$put(rgba, width, height, at_x, at_y, x, y, w, h); });
EM_JS(void, web_show_native,
      (const uint8_t* rgba, int width, int height, int first_row, int end_row, int box_x, int box_y, int box_w,
       int box_h),
      { Module.hooks.$showNative(rgba, width, height, first_row, end_row, box_x, box_y, box_w, box_h); });
// UTF8ToString makes a JavaScript string of its own, so the caller may free `note` after the call.
EM_JS(void, web_note, (const char* note), { Module.hooks.$note(UTF8ToString(note)); });
EM_JS(void, web_shown, (uint32_t frame), { Module.hooks.$shown(frame); });

// Capped before the conversion: >>> 0 alone would turn Infinity or 4294967296 into 0, where the
// cap makes them the highest frame number a uint32_t holds.
EM_JS(uint32_t, web_virtual_target, (), { return Math.min(Module.hooks.$virtualTarget(), 4294967295) >>> 0; });
EM_ASYNC_JS(void, web_virtual_pause, (uint32_t frame), { await Module.hooks.$virtualPause(frame); });
EM_JS(void, web_start, (int virtual_clock, const char* look, const char* pace, int sound_on),
      { Module.hooks.$start(!!virtual_clock, UTF8ToString(look), UTF8ToString(pace), !!sound_on); });
EM_ASYNC_JS(void, web_ended, (int code, const char* note), { await Module.hooks.$ended(code, UTF8ToString(note)); });
EM_ASYNC_JS(void, web_refuse, (const char* why), { await Module.hooks.$refuse(UTF8ToString(why)); });
EM_JS(void, web_title, (const char* title), { Module.hooks.$title(UTF8ToString(title)); });
EM_JS(void, web_toggle_fullscreen, (), { Module.hooks.$toggleFullscreen(); });
// The | 0 makes an integer of the hook's answer: undefined or false becomes 0, true becomes 1.
EM_JS(int, web_lock_state, (), { return Module.hooks.$lockState() | 0; });

// slice copies the module, so the page may keep it after the caller's buffer is gone.
EM_JS(void, web_tune, (const uint8_t* module, int length), { Module.hooks.$tune(HEAPU8.slice(module, module + length)); });
// subarray is a view of live memory, not a copy: a hook that needs these 768 bytes after it
// returns has to copy them.
EM_JS(void, web_tune_frame, (uint32_t frame, const uint8_t* dac),
      { Module.hooks.$tuneFrame(frame, HEAPU8.subarray(dac, dac + 768)); });

EM_JS(int, web_address_changed, (), { return Module.hooks.$addressChanged() | 0; });
// Counts UTF-8 bytes without the closing zero, while the `size` of web_hash_copy includes it: a
// length of 5 needs a buffer of 6.
EM_JS(int, web_hash_length, (), { return lengthBytesUTF8(Module.hooks.$hash()); });
EM_JS(void, web_hash_copy, (char* to, int size), { stringToUTF8(Module.hooks.$hash(), to, size); });
// Tells three cases apart: -2 when there are no blocks at all, -1 when this part is missing, and 0
// or more for a part that is there, even if empty.
EM_JS(int, web_block_part_length, (int part), {
    const b = Module.hooks.$blocks();
    return !b ? -2 : b[part] === undefined ? -1 : lengthBytesUTF8(b[part]);
});
// Only for a part whose length came back as 0 or more, as nothing is tested here. Returns the
// bytes written, without the closing zero.
EM_JS(int, web_block_part_copy, (int part, char* to, int size), {
    return stringToUTF8(Module.hooks.$blocks()[part], to, size);
});
EM_JS(int, web_blocks_decode, (int most), { return Module.hooks.$decodeBlocks(most); });
// set writes the hook's whole array, so `to` needs room for all of it.
EM_JS(void, web_blocks_take, (uint8_t* to), { HEAPU8.set(Module.hooks.$takeBlocks(), to); });

// No video object counts as not wanted. The other web_video calls use the object without this
// test, so they belong after a 1 from here.
EM_JS(int, web_video_wanted, (), {
    const h = Module.hooks.$video();
    return h && h.wanted ? 1 : 0;
});
// Clears the flag so that the same job is not found wanted again.
EM_JS(void, web_video_taken, (), { Module.hooks.$video().wanted = false; });
EM_JS(int, web_video_keys_length, (), { return lengthBytesUTF8(Module.hooks.$video().job.keys); });
EM_JS(void, web_video_keys_copy, (char* to, int size), { stringToUTF8(Module.hooks.$video().job.keys, to, size); });
EM_JS(uint32_t, web_video_frames, (), { return Module.hooks.$video().job.frames >>> 0; });
EM_ASYNC_JS(int, web_video_counted, (uint32_t frames, int code), {
    return await Module.hooks.$video().counted(frames, code);
});
// Both arrays are views of the caller's buffers, the picture at 4 bytes a pixel: 320 by 200 is
// 256,000 bytes. The caller stays suspended until the promise settles, so it cannot reuse them
// before that.
EM_ASYNC_JS(int, web_video_frame, (const uint8_t* bgrx, int width, int height, uint32_t frame, const uint8_t* dac), {
    return await Module.hooks.$video().frame(HEAPU8.subarray(bgrx, bgrx + width * height * 4), width, height, frame,
                                             HEAPU8.subarray(dac, dac + 768));
});
EM_ASYNC_JS(void, web_video_end, (uint32_t frames, int code, const char* why), {
    await Module.hooks.$video().end(frames, code, UTF8ToString(why));
});
EM_ASYNC_JS(void, web_video_breathe, (), { await Module.hooks.$video().breathe(); });

// The box the program puts the picture in (host::fit_content), for the
// page's hint and its stretched picture.
extern "C" EMSCRIPTEN_KEEPALIVE const int* zorvex_fit_content(int w, int h) {
    // Static, so the four numbers outlive the call for JavaScript to read through the returned
    // address; the next call overwrites them.
    static int box[4];
    const host::ContentRect r = host::fit_content(w, h, 4, 3);
    box[0] = r.x;
    box[1] = r.y;
    box[2] = r.w;
    box[3] = r.h;
    return box;
}

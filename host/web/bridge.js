// The bridge between the program (page.cpp and video/export.cpp, compiled
// to WebAssembly) and the page: every call across, in both directions,
// listed here once. bridge.h is the program's side of the same list (its
// EM_JS functions, bridge.cpp, each call one of these hooks).
//
// The program calls Module.hooks (installed by connect(), each under its
// name with a '$'); what each may do:
//   now()                           ms on the page's clock
//   animationFrame()          async waits for the next animation frame
//   yieldTurn()               async lets the page have a turn (a task)
//   canvasWidth(), canvasHeight()   the canvas's size in its pixels
//   placed(x, y, w, h, sw, sh)      the picture goes to that box of the
//                                   canvas, the PC's screen sw x sh: clears it
//   put(rgba, w, h, atX, atY, x, y, rw, rh)  draws the rectangle x, y, rw, rh
//                                   of the w x h picture at rgba in memory
//   showNative(rgba, w, h, first, end, x, y, bw, bh)  the smooth look: the
//                                   PC's own pixels (rows first to end
//                                   changed) stretched to the box x, y, bw, bh
//   note(text)                      the look's note ('' for none)
//   shown(frame)                    frame `frame` is on the canvas
//   virtualTarget()                 the retrace the virtual clock runs to
//   virtualPause(frame)       async the program waits at `frame` for a runTo
//   start(virtual, look, pace, sound)  a run begins with these settings
//                                   (sound: the address asks for the tune)
//   tune(bytes)                     the run's tune (a copy), before start;
//                                   empty for none (player/sound.js)
//   tuneFrame(frame, dac)           retrace `frame` starts with this DAC (a
//                                   view, good during the call): its samples
//   ended(code, note)         async the program ended; waits for Play again
//                                   or a new address
//   refuse(why)               async the page cannot play; waits the same way
//   title(text)                     the tab's title ('' for the page's own)
//   toggleFullscreen()              the fullscreen key
//   lockState()                     Caps Lock 8 | Num Lock 16, as last seen
//   addressChanged()                whether the address changed since start
//   hash()                          the address's fragment
//   blocks()                        the blocks element as [text, text offset,
//                                   picture offset, text length], or null
//   decodeBlocks(most)              the element's text decoded by the
//                                   browser's strict base64 and held: its
//                                   length, -2 without it, -1 where it
//                                   cannot (the program decodes it then)
//   takeBlocks()                    the bytes held, given up once
//   video()                         window.zorvexVideoHooks (video/video.js)
//                                   or null: { wanted, job: { keys, frames },
//                                   counted(total, code), frame(bgrx, w, h, n, dac),
//                                   end(count, code, why), breathe() }, each
//                                   async one resolving with 1 to stop
//
// The page calls the program through the functions below (press, redraw,
// screenText, shownFrame, heap, fitContent).
import * as run from './player/show.js';
import * as canvas from './player/canvas.js';
import { toggleFullscreen } from './player/ui.js';
import * as sound from './player/sound.js';

let M = null, live = false;

const animationFrame = () => new Promise((r) => requestAnimationFrame(() => r()));
const yieldTurn = () => new Promise((r) => {
  const c = new MessageChannel();
  c.port1.onmessage = () => r();
  c.port2.postMessage(0);
});

// The blocks as the browser's own base64 decoder reads them, which is
// faster than the program's and as strict (see web_blocks_decode).
let decoded = null;
function decodeBlocks(most) {
  const b = run.blocks();
  if (!b) return -2;
  decoded = null;
  if (!Uint8Array.fromBase64 || b[0].length > most) return -1;
  try {
    decoded = Uint8Array.fromBase64(b[0], { lastChunkHandling: 'strict' });
  } catch {
    return -1;
  }
  return decoded.length || -1;
}
function takeBlocks() {
  const bytes = decoded;
  decoded = null;
  return bytes;
}

// Every hook under its name with a '$' (which the build shortens, here
// and in bridge.cpp alike).
export function connect(Module) {
  M = Module;
  Module.onRuntimeInitialized = () => { live = true; };
  Module.hooks = {
    $now: () => performance.now(), $animationFrame: animationFrame, $yieldTurn: yieldTurn,
    $canvasWidth: canvas.canvasWidth, $canvasHeight: canvas.canvasHeight, $placed: canvas.placed, $put: canvas.put,
    $showNative: canvas.showNative, $note: canvas.note, $shown: canvas.shown,
    $virtualTarget: run.virtualTarget, $virtualPause: run.virtualPause, $ended: run.ended,
    $start: (on, look, pace, wanted) => { run.start(on, look, pace); sound.started(wanted); },
    $refuse: run.refuse, $title: run.title, $toggleFullscreen: toggleFullscreen, $lockState: run.lockState,
    $addressChanged: run.changedAddress, $hash: run.hash, $blocks: run.blocks,
    $decodeBlocks: decodeBlocks, $takeBlocks: takeBlocks, $tune: sound.tune, $tuneFrame: sound.tuneFrame,
    $video: () => window.zorvexVideoHooks || null,
  };
}

// Whether the program is there to be called.
export const ready = () => live;

// A click or a tap that the page takes as a key.
export const press = () => M._zorvex_press();
// The canvas changed size or lost its pixels: the screen drawn anew.
export const redraw = () => M._zorvex_redraw();
// The characters of the PC's text screen, 25 lines.
export const screenText = () => M.UTF8ToString(M._zorvex_screen_text());
// The screen last shown at its own size: { width, height, rgba } (a view
// into the program's memory, good until it runs on).
export function shownFrame() {
  const at = M._zorvex_frame_rgba(), size = M._zorvex_frame_size();
  const width = size >>> 16, height = size & 0xffff;
  return { width, height, rgba: M.HEAPU8.subarray(at, at + width * height * 4) };
}
// The program's memory, for ImageData over the picture.
export const heap = () => M.HEAPU8;

// The largest 4:3 box in a w x h area, centred, as the program places the
// picture: { x, y, w, h }. Before the program is there, the whole area.
export function fitContent(w, h) {
  if (!ready()) return { x: 0, y: 0, w, h };
  const at = M._zorvex_fit_content(w, h) >> 2, b = new Int32Array(M.HEAPU8.buffer);
  return { x: b[at], y: b[at + 1], w: b[at + 2], h: b[at + 3] };
}

// The picture on the page: one canvas as large as its box in the device's
// own pixels (the device pixel ratio included, following every resize and
// zoom), on which the program draws the scaled picture and the black bars
// itself, as the window does (host/web/page.cpp). The smooth look instead
// gets the PC's own pixels, widened by whole numbers and then stretched by
// the browser. Adds the picture's part of window.zorvex, and tells the
// first frame shown as a 'zorvex-frame' event on the window.
import { Z } from './show.js';
import { heap, redraw, shownFrame } from '../bridge.js';

const screen = document.getElementById('screen');
const ctx = screen.getContext('2d', { alpha: false });
// Where the program put the picture on the canvas, in its pixels, and the
// size of the PC's screen it shows.
let placed = { x: 0, y: 0, w: 0, h: 0, sw: 320, sh: 200 };
let image = null;  // an ImageData over the program's picture in wasm memory
let lastShown = 0;
let ready = false;  // the program runs and can draw

function clear() {
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, screen.width, screen.height);
}
function placedAt(x, y, w, h, sw, sh) {
  placed = { x, y, w, h, sw, sh };
  clear();
}
function put(ptr, w, h, atX, atY, x, y, rw, rh) {
  const memory = heap();
  if (!image || image.data.buffer !== memory.buffer || image.data.byteOffset !== ptr || image.width !== w ||
      image.height !== h)
    image = new ImageData(new Uint8ClampedArray(memory.buffer, ptr, w * h * 4), w, h);
  ctx.putImageData(image, atX, atY, x, y, rw, rh);
}

// The smooth look: the PC's pixels on a canvas of their own, widened by
// whole numbers on a second, which the browser stretches to the 4:3 box
// (x, y, bw, bh, the program's).
const frame = document.createElement('canvas');
const frameCtx = frame.getContext('2d');
const wide = document.createElement('canvas');
const wideCtx = wide.getContext('2d');
function showNative(ptr, w, h, first, end, x, y, bw, bh) {
  const whole = frame.width !== w || frame.height !== h || first === 0 && end === h;
  if (frame.width !== w || frame.height !== h) { frame.width = w; frame.height = h; }
  if (end > first)
    frameCtx.putImageData(new ImageData(new Uint8ClampedArray(heap().buffer, ptr, w * h * 4), w, h), 0, 0, 0,
      first, w, end - first);
  const kx = Math.max(1, Math.floor(bw / w)), ky = Math.max(1, Math.floor(bh / h));
  if (wide.width !== kx * w || wide.height !== ky * h) { wide.width = kx * w; wide.height = ky * h; }
  wideCtx.imageSmoothingEnabled = false;
  if (whole) wideCtx.drawImage(frame, 0, 0, wide.width, wide.height);
  else if (end > first) wideCtx.drawImage(frame, 0, first, w, end - first, 0, first * ky, wide.width, (end - first) * ky);
  const p = { x, y, w: bw, h: bh, sw: w, sh: h };
  if (whole || p.x !== placed.x || p.y !== placed.y || p.w !== placed.w || p.h !== placed.h) clear();
  placed = p;
  ctx.imageSmoothingEnabled = true;
  ctx.drawImage(wide, p.x, p.y, p.w, p.h);
}

// A frame went to the screen; `skipped` counts the frames that never did
// (the frame shown was not the one after the frame shown before).
function shown(n) {
  ready = true;
  if (lastShown && n > lastShown + 1) Z.skipped += n - lastShown - 1;
  lastShown = n;
  Z.frame = n;
  if (!Z.shown++) {
    Z.firstFrameMs = performance.now();  // from the navigation's start
    window.dispatchEvent(new Event('zorvex-frame'));
  }
}
Z.skipped = 0;
// Play again starts the count anew.
Z.restartCount = () => { lastShown = 0; };

// The note of a look that cannot be shown at this size, for a few seconds.
function noteShower() {
  const note = document.createElement('div');
  note.id = 'look-note';
  note.setAttribute('role', 'status');
  // At the top, clear of the hint below and the toolbar at the right.
  note.style.cssText = 'position:absolute;left:50%;top:8px;transform:translateX(-50%);max-width:70%;' +
    'padding:4px 10px;text-align:center;color:#ccc;background:rgba(0,0,0,.75);border-radius:4px;' +
    'font:14px/1.4 system-ui,sans-serif;pointer-events:none;transition:opacity 1s;opacity:0';
  screen.parentNode.appendChild(note);
  let noteTimer = 0;
  Z.lookNote = '';
  return (text) => {
    Z.lookNote = text;
    note.textContent = text;
    note.style.opacity = text ? '1' : '0';
    clearTimeout(noteTimer);
    if (text) noteTimer = setTimeout(() => { note.style.opacity = '0'; }, 6000);
  };
}

// The canvas follows its box in device pixels.
function fit(width, height) {
  if (width < 1 || height < 1 || (width === screen.width && height === screen.height)) return;
  screen.width = width;
  screen.height = height;
  if (ready) redraw();
}
function followBox() {
  const watch = new ResizeObserver((entries) => {
    const e = entries[entries.length - 1];
    // The browser's own count of the box's device pixels where it has one
    // that agrees with the ratio (an emulated ratio may not reach it).
    const ratio = window.devicePixelRatio || 1;
    let w = Math.round(e.contentRect.width * ratio), h = Math.round(e.contentRect.height * ratio);
    const d = e.devicePixelContentBoxSize && e.devicePixelContentBoxSize[0];
    if (d && Math.abs(d.inlineSize - w) <= 1 && Math.abs(d.blockSize - h) <= 1) { w = d.inlineSize; h = d.blockSize; }
    fit(w, h);
  });
  try { watch.observe(screen, { box: 'device-pixel-content-box' }); } catch (e) { watch.observe(screen); }
}

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
// The frame as the PC shows it: its size and its pixels as base64 RGB.
Z.pixels = () => {
  const { width, height, rgba } = shownFrame();
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0, o = 0; o < rgb.length; i += 4) { rgb[o++] = rgba[i]; rgb[o++] = rgba[i + 1]; rgb[o++] = rgba[i + 2]; }
  return { width, height, rgb: base64(rgb) };
};
// What the canvas shows: where the picture lies in its pixels, a hash
// (FNV-1a of RGB) of each of the picture's rows, and how many pixels of
// the bars around it are not black.
Z.canvasRows = () => {
  const W = screen.width, H = screen.height;
  // Read through a copy: the visible canvas stays one that is drawn, not read.
  const copy = document.createElement('canvas');
  copy.width = W;
  copy.height = H;
  const copyCtx = copy.getContext('2d', { willReadFrequently: true });
  copyCtx.drawImage(screen, 0, 0);
  const d = copyCtx.getImageData(0, 0, W, H).data;
  const rows = [];
  let lit = 0;
  for (let y = 0; y < H; ++y) {
    const inside = y >= placed.y && y < placed.y + placed.h;
    let h = 0x811c9dc5;
    for (let x = 0, i = y * W * 4; x < W; ++x, i += 4) {
      if (inside && x >= placed.x && x < placed.x + placed.w) {
        h = Math.imul(h ^ d[i], 16777619);
        h = Math.imul(h ^ d[i + 1], 16777619);
        h = Math.imul(h ^ d[i + 2], 16777619);
      } else if (d[i] | d[i + 1] | d[i + 2]) ++lit;
    }
    if (inside) rows.push(h >>> 0);
  }
  return { width: W, height: H, x: placed.x, y: placed.y, w: placed.w, h: placed.h, rows, litBars: lit };
};
// The picture's box on the page (CSS pixels) and in the canvas's pixels.
Z.view = () => {
  const r = screen.getBoundingClientRect();
  const k = r.width ? screen.width / r.width : 1;
  return { left: r.left + placed.x / k, top: r.top + placed.y / k, width: placed.w / k, height: placed.h / k,
    pixelWidth: placed.w, pixelHeight: placed.h, canvasWidth: screen.width, canvasHeight: screen.height,
    frameWidth: placed.sw, frameHeight: placed.sh, pageWidth: window.innerWidth, pageHeight: window.innerHeight,
    ratio: window.devicePixelRatio || 1 };
};

// The canvas's hooks (bridge.js says what each may do).
export const canvasWidth = () => screen.width;
export const canvasHeight = () => screen.height;
export { placedAt as placed, put, showNative, shown, followBox };
export const note = noteShower();

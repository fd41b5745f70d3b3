// The picture: a file chosen, dropped, pasted or taken with the camera,
// refused from its header where it is too large (or a drawing, SVG), used
// as it is where it is a GIF made for the show, read by the packer's own
// readers where it is a PNG or JPEG, else decoded by the browser; then
// fitted, framed and quantised as the packer does (in the worker, else in
// the page). The picture chosen is kept (its file, and a bitmap the
// browser decoded), so that a new framing makes it anew at once.
import { $, state, say, changed } from './state.js';
import { M, withBytes, lastError } from './wasm.js';
import { sniff } from './sniff.js';
import { makeInWorker, readInWorker } from './worker_bridge.js';
import { framing, unframed, framingSaid, offerFraming, listenForFraming } from './framing.js';

const HEADER_BYTES = 512 * 1024;  // enough to find a JPEG's size behind its EXIF

// The packer's refusal of a picture's size (its words and limits), or null.
function sizeRefusal(format, width, height) {
  const why = withBytes(new TextEncoder().encode(format + '\0'),
    (p) => M.UTF8ToString(M._zorvex_maker_size_refusal(p, width, height)));
  return why || null;
}
// The packer's refusal of a picture file of `bytes` bytes, or null.
const fileRefusal = (bytes) => M.UTF8ToString(M._zorvex_maker_file_refusal(bytes)) || null;

// What the browser cannot decode of the formats the packer reads, said so
// rather than as damage.
const NOT_READ = new Set(['TIFF', 'HEIF']);
const colours = (n) => `${n} colour${n === 1 ? '' : 's'}`;

// The picture chosen last: its file and what it is, and once decoded its
// bitmap, which stays for a new framing until another picture comes.
let current = null;
let pictureToken = 0;

// One picture being made: later ones make it stale, and a stale one
// neither says nor changes anything.
class Taking {
  constructor(file, how) {
    this.token = ++pictureToken;
    this.file = file;
    this.how = how;
    this.name = file.name || 'the pasted picture';
  }
  get stale() { return this.token !== pictureToken; }
  refuse(why) {
    if (this.stale) return;
    say('picture', `${this.name}: ${why}. The picture before stays.`, 'bad');
    state.pictureGeneration++;
  }
  accept(picture) {
    if (this.stale) return;
    state.picture = picture;
    state.pictureGeneration++;
    const framed = picture.framing && framingSaid(picture.framing);
    say('picture', picture.asIs
      ? `${picture.name}: a GIF made for the show, used as it is (${colours(picture.colors)}).`
      : `${picture.name}: ${picture.width}×${picture.height} ${picture.format}, fitted into 320×200` +
        `${framed ? ` (${framed})` : ''} in ${colours(picture.colors)}.`, 'good');
    changed();
  }
}

export async function takePicture(file, how) {
  state.timings.pictureChosen = performance.now();
  const t = new Taking(file, how);
  if (!file.size) return t.refuse('the file is empty');
  const tooLarge = fileRefusal(file.size);
  if (tooLarge) return t.refuse(tooLarge);
  say('picture', `Reading ${t.name}…`, '');
  let head;
  try {
    head = new Uint8Array(await file.slice(0, HEADER_BYTES).arrayBuffer());
  } catch (e) {
    return t.refuse('the browser could not read the file');
  }
  const info = sniff(head);
  if (info?.format === 'SVG' || file.type === 'image/svg+xml')
    return t.refuse('an SVG file is a drawing of lines and shapes, not a picture of pixels: save it as PNG and ' +
      'choose that');
  if (info && info.width !== undefined) {
    const why = sizeRefusal(info.format, info.width, info.height);
    if (why) return t.refuse(why);
  }
  const chosen = { file, how, name: t.name, info, head, bitmap: null };
  if (unframed(framing()) && info?.format === 'GIF' && await takenAsIs(t, chosen)) return;
  if (t.stale) return;
  if (readByPacker(chosen)) await readAsPacker(t, chosen, framing());
  else await decode(t, chosen);
}

const readByPacker = (chosen) => chosen.info?.format === 'PNG' || chosen.info?.format === 'JPEG';

// A PNG or JPEG is read by zorvex-pack's own readers, in the module (the
// worker's, else the page's): its pixels, the damage found and the words
// that refuse it are the packer's.
async function readAsPacker(t, chosen, f) {
  const made = (await readInWorker(chosen.file, f)) || (!t.stale && await readInPage(t, f));
  if (!made || t.stale) return;
  if (made.refused) return t.refuse(made.refused);
  if (made.gif) withBytes(made.gif, (p, n) => M._zorvex_maker_take_picture(p, n, made.colors));
  state.timings.pictureDecoded = state.timings.picturePixels = made.pixelsAt - performance.timeOrigin;
  state.timings.pictureMade = made.madeAt - performance.timeOrigin;
  state.pictureBy = made.gif ? 'worker' : 'page';
  use(chosen);
  t.accept({ name: t.name, format: chosen.info.format, width: made.width, height: made.height, colors: made.colors,
    asIs: false, how: t.how, framing: f });
}

// Without a worker the page reads the file itself (and is busy meanwhile):
// as the worker answers, without the GIF (the page's module has it).
async function readInPage(t, f) {
  let bytes;
  try {
    bytes = new Uint8Array(await t.file.arrayBuffer());
  } catch (e) {
    return { refused: 'the browser could not read the file' };
  }
  if (t.stale) return null;
  const at = performance.timeOrigin + performance.now();
  let colors;
  try {
    colors = withBytes(bytes, (p, n) => M._zorvex_maker_read_picture(p, n, f.fit, f.zoom, f.focusX, f.focusY));
  } catch (e) {
    // The readers throw (a C++ exception reaches here as a number) only
    // where memory ran out.
    return { refused: typeof e === 'number' || outOfMemory(e) ? 'there is no room for its pixels in this tab'
      : `it could not be read (${e?.message ?? e})` };
  }
  if (!colors) return { refused: M.UTF8ToString(M._zorvex_maker_read_error()) };
  return { colors, width: M._zorvex_maker_read_width(), height: M._zorvex_maker_read_height(),
    pixelsAt: at + M._zorvex_maker_read_ms(), madeAt: performance.timeOrigin + performance.now() };
}

// A GIF made for the show is used as it is, as the packer does: whether it
// was (or the picture went stale meanwhile).
async function takenAsIs(t, chosen) {
  const { head, file } = chosen;
  const whole = head.length === file.size ? head : new Uint8Array(await file.arrayBuffer());
  if (t.stale) return true;
  if (!withBytes(whole, (p, n) => M._zorvex_maker_reader_gif(p, n))) return false;
  use(chosen);
  t.accept({ name: t.name, format: 'GIF', width: 320, height: 200, colors: M._zorvex_maker_colors(), asIs: true });
  return true;
}

// The picture chosen becomes the one a new framing makes anew.
function use(chosen) {
  if (current?.bitmap && current.bitmap !== chosen.bitmap) current.bitmap.close();
  current = chosen;
  offerFraming(true);
}

// Decoded by the browser, then made in the worker or, without one, here.
async function decode(t, chosen) {
  const { info } = chosen;
  let bitmap;
  try {
    bitmap = await createImageBitmap(chosen.file, { imageOrientation: 'from-image', colorSpaceConversion: 'none',
      premultiplyAlpha: 'none' });
  } catch (e) {
    if (t.stale) return;
    if (info && NOT_READ.has(info.format))
      return t.refuse(`this browser does not read ${info.format} pictures: save it as PNG or JPEG, which every ` +
        'browser reads, and choose that');
    return t.refuse(info ? `this browser cannot decode the ${info.format} (is the file damaged?)`
      : 'not a picture this browser can read');
  }
  if (t.stale) { bitmap.close(); return; }
  state.timings.pictureDecoded = performance.now();
  const format = info ? info.format : 'picture';
  const why = sizeRefusal(format, bitmap.width, bitmap.height);
  if (why) { bitmap.close(); return t.refuse(why); }
  chosen.bitmap = bitmap;
  chosen.picture = { name: t.name, format, width: bitmap.width, height: bitmap.height, asIs: false, how: t.how };
  await make(t, chosen, framing());
  if (current !== chosen) bitmap.close();  // refused, or another came meanwhile
}

// The picture of `chosen` (decoded) framed by `f`: by the worker, else (no
// worker, or one that failed for any reason) by the page itself, which
// keeps the bitmap for that until the worker has answered.
async function make(t, chosen, f) {
  const made = await makeInWorker(chosen.bitmap, f);
  if (t.stale) return;
  if (made?.refused) return t.refuse(made.refused);
  if (!made?.gif) return makeInPage(t, chosen, f);
  state.timings.picturePixels = made.pixelsAt - performance.timeOrigin;
  state.timings.pictureMade = made.madeAt - performance.timeOrigin;
  withBytes(made.gif, (p, n) => M._zorvex_maker_take_picture(p, n, made.colors));
  state.pictureBy = 'worker';
  use(chosen);
  t.accept({ ...chosen.picture, colors: made.colors, framing: f });
}

// Memory that ran out, rather than any other fault.
const outOfMemory = (e) => e instanceof RangeError || /memory|allocat/i.test(String(e?.message ?? e));

// Without a worker the page does the work itself (and is busy meanwhile).
function makeInPage(t, chosen, f) {
  const { bitmap, picture } = chosen;
  let rgba;
  try {
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(bitmap, 0, 0);
    rgba = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
    canvas.width = canvas.height = 0;
  } catch (e) {
    return t.refuse(outOfMemory(e) ? 'the browser has no room for its pixels'
      : `the browser could not read its pixels (${e.message})`);
  }
  state.timings.picturePixels = performance.now();
  let colors = 0;
  try {
    colors = withBytes(rgba, (p) => M._zorvex_maker_picture(p, picture.width, picture.height, f.fit, f.zoom,
      f.focusX, f.focusY));
  } catch (e) {
    return t.refuse(outOfMemory(e) ? 'there is no room for its pixels in this tab' : `it could not be made (${e.message})`);
  }
  if (!colors) return t.refuse(lastError());
  state.timings.pictureMade = performance.now();
  state.pictureBy = 'page';
  use(chosen);
  t.accept({ ...picture, colors, framing: f });
}

// The picture chosen last, made anew in the framing now asked for (a GIF
// made for the show is used as it is again where it is not framed).
async function reframe() {
  if (!current) return;
  const chosen = current, f = framing();
  const t = new Taking(chosen.file, chosen.how);
  say('picture', `Framing ${t.name}…`, '');
  if (unframed(f) && chosen.info?.format === 'GIF' && await takenAsIs(t, chosen)) return;
  if (t.stale) return;
  if (readByPacker(chosen)) return readAsPacker(t, chosen, f);
  if (!chosen.bitmap) return decode(t, chosen);
  await make(t, chosen, f);
}

// "Take a photo" is offered where there is a touch screen and a camera.
async function offerCamera() {
  if (!matchMedia('(pointer: coarse)').matches || !navigator.mediaDevices?.enumerateDevices) return;
  try {
    const devices = await navigator.mediaDevices.enumerateDevices();
    if (!devices.some((d) => d.kind === 'videoinput')) return;
  } catch (e) {
    return;
  }
  $('camera').hidden = $('picture-camera').hidden = false;
}

// The ways a picture comes: the file and camera buttons, a drop, a paste.
export function listenForPictures() {
  for (const id of ['picture-file', 'picture-camera']) {
    const input = $(id);
    input.addEventListener('change', () => {
      if (input.files && input.files[0]) takePicture(input.files[0], id === 'picture-camera' ? 'camera' : 'file');
      input.value = '';
    });
  }
  offerCamera();
  listenForFraming(reframe);
  const drop = $('drop');
  document.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  document.addEventListener('dragleave', (e) => { if (!e.relatedTarget) drop.classList.remove('over'); });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (file) takePicture(file, 'drop');
    else say('picture', 'What was dropped is not a file: drop a picture file.', 'bad');
  });
  document.addEventListener('paste', (e) => {
    const items = e.clipboardData ? Array.from(e.clipboardData.items) : [];
    const item = items.find((i) => i.kind === 'file');
    if (!item) return;  // text pasted into the text field stays the field's
    e.preventDefault();
    takePicture(item.getAsFile(), 'paste');
  });
}

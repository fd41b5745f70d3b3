// The picture: a file chosen, dropped, pasted or taken with the camera,
// refused from its header where it is too large, used as it is where it is
// a GIF made for the show, else decoded by the browser and fitted and
// quantised as the packer does (in the worker, else in the page).
import { $, state, say, changed } from './state.js';
import { M, withBytes, lastError } from './wasm.js';
import { sniff } from './sniff.js';
import { makeInWorker } from './worker_bridge.js';

const HEADER_BYTES = 512 * 1024;  // enough to find a JPEG's size behind its EXIF

// The packer's refusal of a picture's size (its words and limits), or null.
function sizeRefusal(format, width, height) {
  const why = withBytes(new TextEncoder().encode(format + '\0'),
    (p) => M.UTF8ToString(M._zorvex_maker_size_refusal(p, width, height)));
  return why || null;
}
// The packer's refusal of a picture file of `bytes` bytes, or null.
const fileRefusal = (bytes) => M.UTF8ToString(M._zorvex_maker_file_refusal(bytes)) || null;

let pictureToken = 0;

// One picture being taken: later ones make it stale, and a stale one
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
    say('picture', picture.asIs
      ? `${picture.name}: a GIF made for the show, used as it is (${picture.colors} colours).`
      : `${picture.name}: ${picture.width}×${picture.height} ${picture.format}, fitted into 320×200 in ` +
        `${picture.colors} colours.`, 'good');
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
  if (info && info.width !== undefined) {
    const why = sizeRefusal(info.format, info.width, info.height);
    if (why) return t.refuse(why);
  }
  if (info && info.format === 'GIF' && await takenAsIs(t, head)) return;
  if (!t.stale) await decode(t, info);
}

// A GIF made for the show is used as it is, as the packer does: whether it
// was (or the picture went stale meanwhile).
async function takenAsIs(t, head) {
  const whole = head.length === t.file.size ? head : new Uint8Array(await t.file.arrayBuffer());
  if (t.stale) return true;
  if (!withBytes(whole, (p, n) => M._zorvex_maker_reader_gif(p, n))) return false;
  t.accept({ name: t.name, format: 'GIF', width: 320, height: 200, colors: M._zorvex_maker_colors(), asIs: true });
  return true;
}

// Decoded by the browser, then made in the worker or, without one, here.
async function decode(t, info) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(t.file, { imageOrientation: 'from-image', colorSpaceConversion: 'none',
      premultiplyAlpha: 'none' });
  } catch (e) {
    if (t.stale) return;
    return t.refuse(info ? `this browser cannot decode the ${info.format} (is the file damaged?)`
      : 'not a picture this browser can read');
  }
  if (t.stale) { bitmap.close(); return; }
  state.timings.pictureDecoded = performance.now();
  const format = info ? info.format : 'picture';
  const why = sizeRefusal(format, bitmap.width, bitmap.height);
  if (why) { bitmap.close(); return t.refuse(why); }
  const picture = { name: t.name, format, width: bitmap.width, height: bitmap.height, asIs: false, how: t.how };
  const made = await makeInWorker(bitmap);
  if (t.stale) return;
  if (!made) return makeInPage(t, bitmap, picture);
  if (made.error) return t.refuse(made.error);
  state.timings.picturePixels = made.pixelsAt - performance.timeOrigin;
  state.timings.pictureMade = made.madeAt - performance.timeOrigin;
  withBytes(made.gif, (p, n) => M._zorvex_maker_take_picture(p, n, made.colors));
  state.pictureBy = 'worker';
  t.accept({ ...picture, colors: made.colors });
}

// Without a worker the page does the work itself (and is busy meanwhile).
function makeInPage(t, bitmap, picture) {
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
    bitmap.close();
    return t.refuse('the browser has no room for its pixels');
  }
  bitmap.close();
  state.timings.picturePixels = performance.now();
  let colors = 0;
  try {
    colors = withBytes(rgba, (p) => M._zorvex_maker_picture(p, picture.width, picture.height));
  } catch (e) {
    return t.refuse('there is no room for its pixels in this tab');
  }
  if (!colors) return t.refuse(lastError());
  state.timings.pictureMade = performance.now();
  state.pictureBy = 'page';
  t.accept({ ...picture, colors });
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

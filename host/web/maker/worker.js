// The maker's worker: the picture's pixels read, fitted, framed and
// quantised by an instance of the maker's module of its own, so that the
// page goes on playing and answering meanwhile. Its script is the module's
// (ZorvexMakerModule, with its WebAssembly as zorvexMakerWasm) followed by
// this bundle; worker_bridge.js is the page's side. Each call is answered
// with the picture made, the packer's refusal, or what failed (the page
// then makes it itself: it kept the picture).
import { packedWasm } from '../shared/packed_wasm.js';

// A module that cannot start ends the worker with an error, which hands
// its calls back to the page.
const module = ZorvexMakerModule({
  instantiateWasm: packedWasm(zorvexMakerWasm, (why) => setTimeout(() => { throw new Error(why); })),
});

const now = () => performance.timeOrigin + performance.now();

// A picture's RGBA, read from the bitmap on a canvas of the worker's own.
function pixelsOf(bitmap) {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(bitmap, 0, 0);
  const rgba = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
  bitmap.close();
  return { rgba, width: canvas.width, height: canvas.height };
}

// `bytes` in the module for `fn(pointer, length)`; null where it has no room.
function inModule(M, bytes, fn) {
  const p = M._zorvex_maker_alloc(bytes.length);
  if (!p) return null;
  try {
    M.HEAPU8.set(bytes, p);
    return fn(p, bytes.length);
  } finally {
    M._zorvex_maker_free(p);
  }
}

// The picture made (the module's current GIF) as the answer to `call`.
function answer(M, call, colors, extra) {
  const n = M._zorvex_maker_gif();
  const gif = M.HEAPU8.slice(M._zorvex_maker_out(), M._zorvex_maker_out() + n);
  self.postMessage({ call, gif, colors, ...extra, madeAt: now() }, [gif.buffer]);
}

// A PNG or JPEG file read by the packer's readers, then fitted and
// quantised: answered as a bitmap is, with the picture's upright size.
async function readFile(M, call, file, f) {
  const bytes = new Uint8Array(await file.arrayBuffer()), at = now();
  const colors = inModule(M, bytes, (p, n) => M._zorvex_maker_read_picture(p, n, f.fit, f.zoom, f.focusX, f.focusY));
  if (colors === null) return self.postMessage({ call, failed: 'no room for the file in the worker' });
  if (!colors) return self.postMessage({ call, refused: M.UTF8ToString(M._zorvex_maker_read_error()) });
  answer(M, call, colors, { width: M._zorvex_maker_read_width(), height: M._zorvex_maker_read_height(),
    pixelsAt: at + M._zorvex_maker_read_ms() });
}

function makeBitmap(M, call, bitmap, f) {
  const { rgba, width, height } = pixelsOf(bitmap);
  const pixelsAt = now();
  const colors = inModule(M, rgba, (p) => M._zorvex_maker_picture(p, width, height, f.fit, f.zoom, f.focusX, f.focusY));
  if (colors === null) return self.postMessage({ call, failed: 'no room for its pixels in the worker' });
  if (!colors) return self.postMessage({ call, refused: M.UTF8ToString(M._zorvex_maker_error()) });
  answer(M, call, colors, { pixelsAt });
}

self.onmessage = async (e) => {
  const { call, bitmap, file, framing } = e.data;
  const M = await module;
  try {
    if (file) await readFile(M, call, file, framing);
    else makeBitmap(M, call, bitmap, framing);
  } catch (err) {
    bitmap?.close();
    self.postMessage({ call, failed: String(err?.message ?? err) });
  }
};

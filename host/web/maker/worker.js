// The maker's worker: the picture's pixels read, fitted and quantised by
// an instance of the maker's module of its own, so that the page goes on
// playing and answering meanwhile. Its script is the module's
// (ZorvexMakerModule, with its WebAssembly as zorvexMakerWasm) followed by
// this bundle; worker_bridge.js is the page's side.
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

// A picture made, the packer's refusal, or what failed (the page then
// makes it itself: it kept the picture).
self.onmessage = async (e) => {
  const { call, bitmap, framing: f } = e.data;
  const M = await module;
  let p = 0;
  try {
    const { rgba, width, height } = pixelsOf(bitmap);
    const pixelsAt = now();
    p = M._zorvex_maker_alloc(rgba.length);
    if (!p) return self.postMessage({ call, failed: 'no room for its pixels in the worker' });
    M.HEAPU8.set(rgba, p);
    const colors = M._zorvex_maker_picture(p, width, height, f.fit, f.zoom, f.focusX, f.focusY);
    M._zorvex_maker_free(p);
    p = 0;
    if (!colors) return self.postMessage({ call, refused: M.UTF8ToString(M._zorvex_maker_error()) });
    const n = M._zorvex_maker_gif();
    const gif = M.HEAPU8.slice(M._zorvex_maker_out(), M._zorvex_maker_out() + n);
    self.postMessage({ call, gif, colors, pixelsAt, madeAt: now() }, [gif.buffer]);
  } catch (err) {
    if (p) M._zorvex_maker_free(p);
    bitmap.close();
    self.postMessage({ call, failed: String(err?.message ?? err) });
  }
};

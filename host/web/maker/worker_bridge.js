// The page's side of the maker's worker (worker.js): reading a large
// picture's pixels and fitting and quantising them take a while (about 2 s
// for 48 megapixels), so a worker with its own instance of the module does
// it. The worker is started on the first picture where the browser has
// what it needs (a worker from a script of the page's own, and a canvas
// off the screen to read the pixels on); one that cannot start, or fails
// for any reason, hands its call back to the page, which still holds the
// picture and then does the work itself.
let worker = null, workerBroken = false, workerCalls = 0;
const workerWaits = new Map();

// What the worker needs, asked of the page (a worker has no more than it).
function workerCan() {
  try {
    return typeof Worker === 'function' && typeof URL.createObjectURL === 'function' &&
      typeof OffscreenCanvas === 'function' && !!new OffscreenCanvas(1, 1).getContext('2d');
  } catch (e) {
    return false;
  }
}

// The worker's script: the module's (the element #maker-wasm) and the
// worker's own bundle, put into this one at build time (ZORVEX_WORKER).
function startWorker() {
  if (worker || workerBroken) return worker;
  if (!workerCan()) {
    workerBroken = true;
    return null;
  }
  try {
    const source = document.getElementById('maker-wasm').textContent + '\n' + ZORVEX_WORKER;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (e) => {
      const wait = workerWaits.get(e.data.call);
      workerWaits.delete(e.data.call);
      if (wait) wait(e.data);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      worker.terminate();
      worker = null;
      workerBroken = true;
      for (const wait of workerWaits.values()) wait(null);
      workerWaits.clear();
    };
  } catch (e) {
    workerBroken = true;
    worker = null;
  }
  return worker;
}

// The picture in `bitmap` framed by `framing` and made in the worker (a
// copy of it goes there; the page keeps its own): resolves with { gif,
// colors, pixelsAt, madeAt }, with { refused } (the packer's own reason),
// or with null where the page is to make it: no worker could be had, or
// it failed.
export async function makeInWorker(bitmap, framing) {
  if (!startWorker()) return null;
  let copy;
  try {
    copy = await createImageBitmap(bitmap);
  } catch (e) {
    return null;
  }
  return ask({ bitmap: copy, framing }, [copy]);
}

// A PNG or JPEG file read by the packer's readers in the worker, then made
// there: as makeInWorker, with the picture's { width, height } too. The
// file goes as a Blob (nothing to hand over): the worker reads its bytes.
export const readInWorker = (file, framing) => ask({ file, framing }, []);

function ask(message, transfer) {
  const w = startWorker();
  if (!w) return Promise.resolve(null);
  const call = ++workerCalls;
  return new Promise((resolve) => {
    workerWaits.set(call, (answer) => {
      if (answer && answer.failed) {
        // Its module may be left in any state: a new worker for the next picture.
        w.terminate();
        if (worker === w) worker = null;
        return resolve(null);
      }
      resolve(answer);
    });
    w.postMessage({ call, ...message }, transfer);
  });
}

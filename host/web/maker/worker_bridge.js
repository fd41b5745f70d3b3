// The page's side of the maker's worker (worker.js): reading a large
// picture's pixels and fitting and quantising them take a while (about 2 s
// for 48 megapixels), so a worker with its own instance of the module does
// it. The worker is started on the first picture; one that cannot start
// (or broke) hands its calls back to the page, which then does the work
// itself.
let worker = null, workerBroken = false, workerCalls = 0;
const workerWaits = new Map();

// The worker's script: the module's (the element #maker-wasm) and the
// worker's own bundle, put into this one at build time (ZORVEX_WORKER).
function startWorker() {
  if (worker || workerBroken) return worker;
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

// The picture in `bitmap` (handed over) made in the worker: resolves with
// { gif, colors, pixelsAt, madeAt } or { error }, or null where no worker
// can be had.
export function makeInWorker(bitmap) {
  const w = startWorker();
  if (!w) return Promise.resolve(null);
  const call = ++workerCalls;
  return new Promise((resolve) => {
    workerWaits.set(call, (answer) => {
      if (answer && answer.lost) {
        // Its module gave out (no room): a new worker for the next picture.
        w.terminate();
        if (worker === w) worker = null;
      }
      resolve(answer);
    });
    w.postMessage({ call, bitmap }, [bitmap]);
  });
}

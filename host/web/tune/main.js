// The tune's script: the player of host/tune.h in its own WebAssembly
// (ZorvexTuneModule, which compose.mjs puts before this script with its
// WebAssembly as zorvexTuneWasm), the page's sound through an AudioWorklet,
// and players for the video's track and the maker's checks.
//
// The page runs it after its first frame for an intro with a tune
// (player/sound.js, window.zorvexSound): from then on every retrace's
// samples are rendered as the program reaches it, with the DAC it had,
// heard or not; with the sound on they go to the worklet. The worklet
// plays what it is sent, so the program's clock says when each sample is
// heard, not the browser's.
//
// window.zorvexTune (also where no page plays, as in the maker):
//   ready                 resolves once the WebAssembly is there
//   open(bytes)           a player of a module: { frame(n, dac) -> Int16Array
//                         (the view is good until the next call), describe(),
//                         close() }; throws the one line of the refusal
import { packedWasm } from '../shared/packed_wasm.js';
import { WORKLET } from './worklet.js';

const S = window.zorvexSound || null;
let M = null;

function open(bytes) {
  const at = M._zorvex_tune_alloc(bytes.length);
  M.HEAPU8.set(bytes, at);
  const handle = M._zorvex_tune_open(at, bytes.length);
  M._zorvex_tune_free(at);
  if (!handle) throw new Error(M.UTF8ToString(M._zorvex_tune_error()));
  return {
    frame(n, dac) {
      M.HEAPU8.set(dac, M._zorvex_tune_dac());
      const p = M._zorvex_tune_frame(handle, n);
      return new Int16Array(M.HEAPU8.buffer, p, M._zorvex_tune_samples(n) * 2);
    },
    describe: () => M.UTF8ToString(M._zorvex_tune_describe(handle)),
    close: () => M._zorvex_tune_close(handle),
  };
}

// CRC-32 (zlib's) of the samples as little-endian bytes, as the headless
// host's --audio-hash takes it: what tests set beside the native player.
const CRC = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc(value, samples) {
  const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  let c = ~value;
  for (let i = 0; i < bytes.length; ++i) c = CRC[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

// ---- The page's sound: the run's player and the worklet it feeds.
let live = null, node = null, making = null;

function worklet() {
  if (!making) {
    making = (async () => {
      const c = S.context;
      const url = URL.createObjectURL(new Blob([WORKLET], { type: 'text/javascript' }));
      try {
        await c.audioWorklet.addModule(url);
      } finally {
        URL.revokeObjectURL(url);
      }
      node = new AudioWorkletNode(c, 'zorvex-tune', { numberOfInputs: 0, outputChannelCount: [2],
        processorOptions: { step: 48000 / c.sampleRate } });
      node.port.onmessage = (e) => Object.assign(S.stats, e.data);
      node.connect(c.destination);
    })().catch((e) => {
      making = null;
      S.say('The tune cannot play in this browser: ' + e.message);
    });
  }
  return making;
}

function frame(n, dac) {
  if (!live) return;
  const samples = live.frame(n, dac);
  const st = S.stats;
  st.crc = crc(st.crc, samples);
  st.rendered += samples.length >> 1;
  if (S.on && node) {
    node.port.postMessage(samples.slice());
    st.posted += samples.length >> 1;
  }
}

// A run starts: its tune from its first retrace, with those that came
// before this script.
function run() {
  live?.close();
  live = null;
  Object.assign(S.stats, { rendered: 0, crc: 0 });
  node?.port.postMessage('clear');
  if (!S.tune) return;
  try {
    live = open(S.tune);
  } catch (e) {
    S.say('The intro\'s tune cannot be played (' + e.message + '); the show plays on silent.');
    document.getElementById('sound')?.setAttribute('hidden', '');
    return;
  }
  for (const h of S.held.splice(0)) for (let n = h.n; n <= h.end; ++n) frame(n, h.dac);
}

function sound(on) {
  if (on) worklet();
  else node?.port.postMessage('clear');
}

let ready;
window.zorvexTune = {
  ready: ready = ZorvexTuneModule({ instantiateWasm: packedWasm(zorvexTuneWasm, (why) => S?.say(why)) })
    .then((m) => { M = m; }),
  open: (bytes) => open(bytes),
};
ready.then(() => {
  if (S) {
    S.player = { run, frame, sound };
    run();
    if (S.on) sound(true);
  }
  window.dispatchEvent(new Event('zorvex-tune'));
});

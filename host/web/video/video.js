// "Save as video": the show as an MP4 (H.264) file where the browser's
// WebCodecs encode H.264, else as WebM (VP9, else VP8). The frames come from
// the program on a virtual clock (host/web/video/export.cpp), never from the
// screen: every retrace at the VGA's 70.0863 Hz, 960 x 600 with pixels 5:6
// wide, so that players show 4:3, as the native recorder makes it. Muxed by
// mediabunny, bundled into the page at build time. An intro with a tune
// gets its tune as a track beside the frames (audio.js); one without has
// a video track alone.
//
// window.zorvexVideo:
//   attach(where)          the control in a page that runs the show itself
//   attachMaker(where, page)  the same for a page that makes intros: page()
//                          gives the current intro's page (its HTML), which
//                          runs in a hidden frame for the video
//   make(job)              a video without the control (tests): job is
//                          { keys, seconds, size, onProgress } (size 'best'
//                          or 'chats'), resolves with
//                          { blob, name, type, codec, audio, frames, code }
//                          (audio: the tune's codec, '' for none)
import { Output, Mp4OutputFormat, WebMOutputFormat, BufferTarget, EncodedVideoPacketSource, EncodedPacket }
  from 'mediabunny';
import { avccFromKeyFrame, avccWithShape, packetWithShape } from './sps.js';
import { BT709_VIDEO_RANGE, bgrxToI420, keepsRgbColours, vp9WithBt709 } from './colour.js';
import { fileName } from './file_name.js';
import { chooseAudio, TuneTrack } from './audio.js';

const RATE = ZORVEX_FRAME_HZ;      // the VGA's, the program's own (platform/vga.h)
// The two sizes a video is made at: "best" at the recorder's 960 x 600, a
// key frame every two seconds for seeking; "for chats" the whole show in
// at most 8 MB (WhatsApp sends 16 MB as a video, Discord takes 10) at
// 33 dB and more. Measured on the whole show (4909 frames, luma PSNR of
// the 4896 frames of mode 13h against the native dumps):
//   chromium H.264 (OpenH264) 960 x 600, 700k: 7.5 MB, 31.9 dB
//     640 x 400, 600k: 6.1 MB, 36.5 dB, worst frame 31.2
//     640 x 400, 600k, contentHint 'text' (its screen mode): 6.3 MB,
//       36.5 dB, worst 34.9: chosen
//     960 x 600 'text': 11.6 MB whatever the rate (34.8 dB)
//   chromium VP9 960 x 600 'text', 900k: 7.2 MB, 37.0 dB, worst 31.1
//   firefox-esr H.264 640 x 400, 600k, 'text': 5.4 MB, 43.8 dB, worst 42.3
//     960 x 600, 700k: 7.8 MB, 37.6 dB (too near the 8 MB)
// A key frame every ten seconds; chats play a video from its start. A
// tune's sound at half the best's rate (AAC 64 kbit/s: 0.6 MB of the show).
const SIZES = {
  best: { frame: ZORVEX_VIDEO_SIZES.best, keyEvery: 140, rate: 1, soundRate: 1 },
  chats: { frame: ZORVEX_VIDEO_SIZES.chats, keyEvery: 700, rate: 0.2, soundRate: 0.5, hint: 'text', mostBytes: 8e6 },
};
const QUEUE = 6;                 // frames the encoder may hold before the show waits
const TURN_MS = 40;              // the page gets a turn this often (progress, cancel)

// What the browser may encode, best first: the codec string, the muxer's
// name for it, the container and the bit rate (about the native
// recorder's file size for this show; a fixed quantizer would suit pixel
// art better, but chromium's H.264 encoder takes none).
const CANDIDATES = [
  { codec: 'avc1.640028', mux: 'avc', container: 'mp4', avc: { format: 'avc' }, bitrate: 3e6 },
  { codec: 'avc1.4d0028', mux: 'avc', container: 'mp4', avc: { format: 'avc' }, bitrate: 3e6 },
  { codec: 'avc1.42e028', mux: 'avc', container: 'mp4', avc: { format: 'avc' }, bitrate: 3e6 },
  { codec: 'vp09.00.31.08', mux: 'vp9', container: 'webm', bitrate: 3e6 },
  { codec: 'vp8', mux: 'vp8', container: 'webm', bitrate: 4e6 },
];
const TYPES = { mp4: 'video/mp4', webm: 'video/webm' };

// Why this browser makes no video, or '' when it may.
export function missingEncoder() {
  if (typeof VideoEncoder === 'function' && typeof VideoFrame === 'function') return '';
  if (!window.isSecureContext)
    return 'This browser makes videos only for pages opened from a file or over https, not over plain http.';
  return 'This browser has no video encoder (WebCodecs), so it cannot make a video here.';
}

// The first candidate the browser encodes at the size's frame, with its config.
async function chooseEncoder(size) {
  const [width, height] = size.frame;
  for (const c of CANDIDATES) {
    const base = { codec: c.codec, width, height, framerate: RATE, latencyMode: 'quality', ...(c.avc ? { avc: c.avc } : {}) };
    const config = { ...base, bitrate: c.bitrate * size.rate, ...(size.hint ? { contentHint: size.hint } : {}) };
    try {
      if ((await VideoEncoder.isConfigSupported(config)).supported)
        return { ...c, config, keyEvery: size.keyEvery, yuv: !(await keepsRgbColours(base, avccFromKeyFrame)) };
    } catch { /* not this one */ }
  }
  return null;
}

// One video in the making: the encoder, the muxer and the count, fed frame
// by frame from the program; with `audio` (chooseAudio's), the tune's
// track beside the frames.
class Job {
  constructor(choice, audio, total, onProgress) {
    this.choice = choice;
    this.total = total;
    this.onProgress = onProgress;
    this.frames = 0;
    this.yuv = undefined;  // the frame as I420, where the page makes it
    this.error = null;
    this.cancelled = false;
    this.lastTurn = performance.now();
    this.output = new Output({
      format: choice.container === 'mp4' ? new Mp4OutputFormat({ fastStart: 'in-memory' }) : new WebMOutputFormat(),
      target: new BufferTarget(),
    });
    this.source = new EncodedVideoPacketSource(choice.mux);
    this.output.addVideoTrack(this.source, { frameRate: RATE });
    const mux = (work) => { this.muxing = this.muxing.then(work).catch((e) => this.fail(e)); };
    this.tune = audio?.choice ? new TuneTrack(audio, this.output, mux, (e) => this.fail(e)) : null;
    this.muxing = this.output.start();
    this.encoder = new VideoEncoder({
      output: (chunk, meta) => {
        // The pixel shape travels with the track (960 x 600 shown as 800 x
        // 600) and, for H.264, in its parameter sets too.
        const avc = choice.mux === 'avc';
        let data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        if (meta?.decoderConfig) {
          const config = { ...meta.decoderConfig, displayAspectWidth: 800, displayAspectHeight: 600 };
          if (choice.yuv) config.colorSpace = BT709_VIDEO_RANGE;  // the page's own YUV, whatever the encoder says
          if (avc && config.description)
            config.description = avccWithShape(avccFromKeyFrame(config.description, data), 5, 6);
          meta = { ...meta, decoderConfig: config };
        }
        if (avc && chunk.type === 'key') data = packetWithShape(data, 5, 6);
        if (choice.yuv && choice.mux === 'vp9' && chunk.type === 'key') data = vp9WithBt709(data);
        const packet = new EncodedPacket(data, chunk.type, chunk.timestamp / 1e6, (chunk.duration ?? 0) / 1e6);
        this.muxing = this.muxing.then(() => this.source.add(packet, meta)).catch((e) => this.fail(e));
      },
      error: (e) => this.fail(e),
    });
    this.encoder.configure(choice.config);
  }

  fail(e) {
    if (!this.error) this.error = e instanceof Error ? e : new Error(String(e));
    this.wake?.();  // a wait for the encoder ends with it
  }

  // Frame n of the show (1 first) as BGRX bytes, with the DAC it began
  // with; resolves with 1 to stop.
  async frame(bytes, width, height, n, dac) {
    if (this.cancelled || this.error) return 1;
    const t = Math.round((n - 1) * 1e6 / RATE);
    const timing = { codedWidth: width, codedHeight: height, timestamp: t, duration: Math.round(n * 1e6 / RATE) - t };
    const frame = this.choice.yuv
      ? new VideoFrame(this.yuv = bgrxToI420(bytes, width, height, this.yuv), { format: 'I420', colorSpace: BT709_VIDEO_RANGE, ...timing })
      : new VideoFrame(bytes, { format: 'BGRX', ...timing });
    try {
      this.encoder.encode(frame, { keyFrame: (n - 1) % this.choice.keyEvery === 0 });
    } catch (e) {
      this.fail(e);
    } finally {
      frame.close();
    }
    try {
      this.tune?.frame(n, dac);
    } catch (e) {
      this.fail(e);
    }
    this.frames = n;
    while (this.encoder.encodeQueueSize > QUEUE && !this.error) {
      await new Promise((r) => {
        this.wake = r;
        this.encoder.addEventListener('dequeue', r, { once: true });
      });
      this.wake = null;
    }
    while (this.tune?.busy() && !this.error) await this.tune.dequeued();
    if (performance.now() - this.lastTurn > TURN_MS) {
      this.onProgress?.(n, this.total);
      await turn();
      this.lastTurn = performance.now();
    }
    return this.cancelled || this.error ? 1 : 0;
  }

  async finish() {
    await this.encoder.flush();
    this.encoder.close();
    await this.tune?.flush();
    await this.muxing;
    if (this.error) throw this.error;
    await this.source.close();
    await this.tune?.source.close();
    await this.output.finalize();
    return this.output.target.buffer;
  }

  async abandon() {
    try { if (this.encoder.state !== 'closed') this.encoder.close(); } catch { /* closed */ }
    this.tune?.close();
    try { await this.muxing; await this.output.cancel(); } catch { /* gone */ }
  }
}

// A turn of the event loop (a task, not a microtask), so that the page
// paints and takes clicks.
function turn() {
  return new Promise((r) => {
    const c = new MessageChannel();
    c.port1.onmessage = () => r();
    c.port2.postMessage(0);
  });
}

// The program's side in this page: the player's interface (window.zorvex);
// the program itself asks window.zorvexVideoHooks at every retrace whether
// a video is wanted (host/web/video/export.cpp).
function engine() {
  const Z = window.zorvex;
  return Z && typeof Z.status === 'function' ? Z : null;
}

let running = null;  // the video being made in this page
let making = false;  // from the first call of make() until it settles

// The program's side of a video (bridge.js: video()): it counts the
// frames, then hands each over, then ends; `resolve` gets the video,
// `reject` why there is none.
function videoHooks(choice, audio, job, { onProgress, onCount }, resolve, reject) {
  let made = null;
  running = {
    cancel() { if (made) made.cancelled = true; this.cancelled = true; },
    cancelled: false,
  };
  return {
    wanted: true,
    job,
    breathe: turn,
    counted(total, code) {
      if (running.cancelled) return 1;
      onCount?.(total, code);
      try {
        made = new Job(choice, audio, total, onProgress);
      } catch (e) {
        reject(e);
        return 1;
      }
      return 0;
    },
    frame: (bytes, w, h, n, dac) => made.frame(bytes, w, h, n, dac),
    async end(count, code, why) {
      try {
        if (!made || made.cancelled || running.cancelled || code < 0) {
          await made?.abandon();
          if (why && code < 0) reject(new Error(why));
          else reject(Object.assign(new Error('cancelled'), { cancelled: true }));
          return;
        }
        if (made.error) {
          await made.abandon();
          reject(made.error);
          return;
        }
        onProgress?.(count, made.total);
        const buffer = await made.finish();
        const type = TYPES[choice.container];
        resolve({
          blob: new Blob([buffer], { type }), name: fileName(document.title, choice.container), type, codec: choice.codec,
          audio: audio?.choice?.codec ?? '', frames: count, code, note: [why, audio?.why].filter(Boolean).join('; '),
        });
      } catch (e) {
        await made?.abandon();
        reject(e);
      }
    },
  };
}

// Makes a video of the show in this page. The show that plays stops, the
// video runs it from the start, and then it plays again from the start.
// A second call while one is being made is refused at once (the guard is
// taken before the first wait, so that two calls cannot both pass it).
export async function make(job = {}) {
  if (making) throw new Error('a video is already being made');
  making = true;
  try {
    return await makeOne(job);
  } finally {
    making = false;
  }
}

async function makeOne({ keys = '', seconds = 0, size = 'best', onProgress, onCount }) {
  const why = missingEncoder();
  if (why) throw new Error(why);
  const Z = engine();
  if (!Z) throw new Error('this page has no show to make a video of');
  if (Z.state === 'refused' || Z.state === 'loading') throw new Error('the show has not started');
  const chosen = SIZES[size];
  if (!chosen) throw new Error(`no video size '${size}'`);
  const choice = await chooseEncoder(chosen);
  if (!choice)
    throw new Error(`This browser encodes none of H.264, VP9 or VP8 at ${chosen.frame.join(' x ')}, so it cannot make a video.`);
  const audio = await chooseAudio(choice.container, chosen.soundRate);
  const frames = seconds > 0 ? Math.max(1, Math.round(seconds * RATE)) : 0;
  const result = new Promise((resolve, reject) => {
    window.zorvexVideoHooks = videoHooks(choice, audio, { keys, frames, chats: size === 'chats' }, { onProgress, onCount },
      resolve, reject);
  });
  // A show that waits (ended, or paused on the virtual clock) is nudged on,
  // so that it reaches the retrace where the video takes over.
  if (Z.state === 'ended' && typeof Z.playAgain === 'function') Z.playAgain();
  else if (Z.virtual && typeof Z.runTo === 'function') Z.runTo(Z.frame + 1);
  try {
    const v = await result;
    if (chosen.mostBytes && v.blob.size > chosen.mostBytes)
      v.note = [v.note, `${(v.blob.size / 1e6).toFixed(1)} MB, more than chats take: make the first seconds`]
        .filter(Boolean).join('; ');
    return v;
  } finally {
    running = null;
    window.zorvexVideoHooks = null;
  }
}

export function cancel() { running?.cancel(); }

// ---- The control ----

const STYLE = `
.zv { color: #ccc; font: 14px/1.4 system-ui, sans-serif; }
.zv button, .zv input { font: inherit; }
.zv-panel { background: #111d; border: 1px solid #444; border-radius: 6px; padding: 8px 10px; margin-top: 4px; max-width: 22em; }
.zv-panel[hidden], .zv [hidden] { display: none; }
.zv-row { margin: 4px 0; }
.zv-panel input[type=number] { width: 4.5em; }
.zv progress { width: 100%; }
.zv a { color: #8cf; }
.zv-line { min-height: 1.4em; }
.zv-panel { position: relative; }
.zv-close { position: absolute; top: 2px; right: 2px; background: none; color: #ccc; border: 0; font-size: 20px;
  line-height: 1; padding: 4px 8px; cursor: pointer; }
.zv-closable { padding-right: 2.2em; }
.zv-video { display: block; width: 100%; margin-top: 6px; background: #000; aspect-ratio: 4 / 3; }
.zv-corner { position: fixed; top: 8px; right: 8px; z-index: 10; text-align: right; }
#tools ~ .zv-corner { top: 48px; }
#tools .zv-open { font: 14px system-ui, sans-serif; align-items: center; }
@media (pointer: coarse) {
  .zv button { min-height: 44px; min-width: 44px; }
  .zv label { display: inline-flex; align-items: center; gap: 6px; min-height: 44px; }
  .zv input[type=radio] { width: 22px; height: 22px; margin: 0; }
  /* The seconds' field centred on the line of its radio button, not on its baseline. */
  .zv-choice { display: flex; align-items: center; gap: 6px; }
}
`;

function el(tag, props = {}, ...children) {
  const e = Object.assign(document.createElement(tag), props);
  for (const c of children) e.append(c);
  return e;
}

// The panel's parts: the choice of length and of size, the buttons, the
// progress, the place for the video made and the status line.
function panelParts() {
  const line = el('div', { className: 'zv-line', role: 'status' });
  line.setAttribute('aria-live', 'polite');
  const whole = el('input', { type: 'radio', name: 'zv-end', checked: true, value: 'whole' });
  const part = el('input', { type: 'radio', name: 'zv-end', value: 'seconds' });
  const seconds = el('input', { type: 'number', min: 1, max: 600, step: 1, value: 10 });
  const chats = el('input', { type: 'radio', name: 'zv-size', value: 'chats', className: 'zv-chats' });
  const best = el('input', { type: 'radio', name: 'zv-size', value: 'best', checked: true, className: 'zv-best' });
  seconds.setAttribute('aria-label', 'seconds');
  seconds.addEventListener('focus', () => { part.checked = true; });
  const start = el('button', { type: 'button', textContent: 'Make the video', className: 'zv-start' });
  const stop = el('button', { type: 'button', textContent: 'Cancel', className: 'zv-cancel' });
  const bar = el('progress', { max: 1, value: 0, hidden: true });
  const result = el('div', { className: 'zv-row', hidden: true });
  const buttons = el('div', { className: 'zv-row' }, start);
  // A panel that opens also closes by a control of its own (a phone has
  // no pointer to move away, and the panel covers the show).
  const close = el('button', { type: 'button', textContent: '×', className: 'zv-close' });
  close.setAttribute('aria-label', 'Close');
  return { line, whole, part, seconds, chats, best, start, stop, bar, result, buttons, close };
}

// The video `v` made, shown in `result`: its link (which saves it where
// the browser blocked the download), the video itself to watch before it
// goes anywhere, and a control that shares it where the browser shares
// files. Its blob URL, for the next video to revoke.
function showMade(result, v, say) {
  const url = URL.createObjectURL(v.blob);
  const mb = (v.blob.size / 1048576).toFixed(1);
  const link = el('a', { href: url, download: v.name, textContent: `${v.name} (${mb} MB)` });
  result.append('Saved: ', link, ' (not in your downloads? The browser blocked it: press the name.)');
  const preview = el('video', { src: url, controls: true, muted: true, playsInline: true, preload: 'metadata',
    className: 'zv-video' });
  preview.setAttribute('aria-label', `The video made: ${v.name}`);
  result.append(preview);
  const file = typeof File === 'function' ? new File([v.blob], v.name, { type: v.type }) : null;
  if (file && navigator.canShare?.({ files: [file] })) {
    const share = el('button', { type: 'button', textContent: 'Share the video', className: 'zv-share' });
    share.addEventListener('click', () => shareIt({ files: [file], title: document.title }, say));
    result.append(' ', share);
  }
  result.hidden = false;
  say(`${v.frames} frames, ${(v.frames / RATE).toFixed(1)} s, ${v.codec.startsWith('avc') ? 'H.264' : v.codec === 'vp8' ? 'VP8' : 'VP9'}${v.note ? ` (${v.note})` : ''}.`);
  link.click();
  return url;
}

// The control and its panel in `where` (an element, or a corner of the page).
// `makeVideo(job)` makes the video, `cancelVideo()` stops it. `open`: the
// panel is shown at once, without a button that opens it; else the button
// goes into `toolbar` where there is one (the panel stays in the corner
// below it, shown while it is open, whether the toolbar shows or not).
// Hidden controls are not kept in the page: Cancel is there only while a
// video is made.
function control(where, makeVideo, cancelVideo, { open: alwaysOpen = false, toolbar = null } = {}) {
  if (!document.getElementById('zv-style')) document.head.append(el('style', { id: 'zv-style', textContent: STYLE }));
  if (!where) {
    where = el('div', { className: 'zv-corner' });
    (toolbar ? toolbar.parentNode : document.body).append(where);
  }
  const box = el('div', { className: 'zv' });
  const open = el('button', { type: 'button', textContent: 'Save as video', className: 'zv-open' });
  open.setAttribute('aria-expanded', 'false');
  const { line, whole, part, seconds, chats, best, start, stop, bar, result, buttons, close } = panelParts();
  const panel = el('div', { className: alwaysOpen ? 'zv-panel' : 'zv-panel zv-closable', hidden: !alwaysOpen },
    ...(alwaysOpen ? [] : [close]),
    el('div', { className: 'zv-row zv-choice' }, el('label', {}, whole, ' the whole show')),
    el('div', { className: 'zv-row zv-choice' }, el('label', {}, part, ' the first '), seconds, ' seconds'),
    el('div', { className: 'zv-row zv-choice' }, el('label', {}, chats, ' for chats (the whole show in 8 MB)'), ' ',
      el('label', {}, best, ' best')),
    buttons, bar, result, line);
  if (alwaysOpen) box.append(panel);
  else if (toolbar) { toolbar.append(open); box.append(panel); }
  else box.append(open, panel);
  where.append(box);
  // Keys typed here are this control's, not the show's.
  window.addEventListener('keydown', (e) => { if (box.contains(e.target)) e.stopImmediatePropagation(); }, true);
  for (const kind of ['click', 'pointerdown', 'touchstart', 'dblclick', 'mousemove'])
    box.addEventListener(kind, (e) => e.stopPropagation());

  const say = (text) => { line.textContent = text; };
  const missing = missingEncoder();
  if (missing) {
    start.disabled = true;
    say(missing);
  }
  open.addEventListener('click', () => {
    panel.hidden = !panel.hidden;
    open.setAttribute('aria-expanded', String(!panel.hidden));
  });
  close.addEventListener('click', () => {
    panel.hidden = true;
    open.setAttribute('aria-expanded', 'false');
    open.focus();
  });
  let url = null;
  start.addEventListener('click', async () => {
    const job = { seconds: part.checked ? Math.min(600, Math.max(1, +seconds.value || 0)) : 0,
      size: chats.checked ? 'chats' : 'best' };
    if (part.checked && !(+seconds.value > 0)) { say('Give the length in seconds, 1 to 600.'); return; }
    start.disabled = true;
    buttons.append(' ', stop);
    bar.hidden = false;
    bar.removeAttribute('value');  // counting the frames first
    result.hidden = true;
    result.replaceChildren();
    if (url) URL.revokeObjectURL(url);
    url = null;
    say('Counting the frames…');
    job.onCount = (total) => { bar.max = total; bar.value = 0; say(`Frame 0 of ${total}`); };
    job.onProgress = (n, total) => { bar.max = total; bar.value = n; say(`Frame ${n} of ${total}`); };
    try {
      url = showMade(result, await makeVideo(job), say);
    } catch (e) {
      say(e.cancelled ? 'Cancelled; no video.' : `No video: ${e.message}`);
    } finally {
      start.disabled = !!missing;
      stop.remove();
      bar.hidden = true;
    }
  });
  stop.addEventListener('click', () => cancelVideo());
  // The page itself, where the browser shares and the page is on the web.
  if (navigator.share && /^https?:$/.test(location.protocol)) {
    const share = el('button', { type: 'button', textContent: 'Share this page', className: 'zv-share-page' });
    share.addEventListener('click', () => shareIt({ title: document.title, url: location.href }, say));
    panel.append(el('div', { className: 'zv-row' }, share));
  }
  return box;
}

async function shareIt(data, say) {
  try {
    await navigator.share(data);
  } catch (e) {
    if (e.name !== 'AbortError') say(`Not shared: ${e.message}`);
  }
}

export function attach(toolbar) { return control(null, make, cancel, { toolbar }); }

// Resolves once the show in window `w` started and its video script is
// there (the events of the show's moves and of this script), or fails
// after `ms`.
function started(w, ms) {
  const ready = () => w.zorvex && w.zorvex.state !== 'loading' && w.zorvexVideo;
  return new Promise((resolve, reject) => {
    const check = () => {
      if (!ready()) return;
      stop();
      resolve();
    };
    const timer = setTimeout(() => { stop(); reject(new Error('the intro did not start')); }, ms);
    function stop() {
      clearTimeout(timer);
      w.removeEventListener('zorvex-state', check);
      w.removeEventListener('zorvex-video', check);
    }
    w.addEventListener('zorvex-state', check);
    w.addEventListener('zorvex-video', check);
    check();
  });
}

// For a page that makes intros: the video is made by the intro's own page,
// in a hidden frame of this one.
export function attachMaker(where, page) {
  let frame = null;
  const makeInFrame = async (job) => {
    frame?.remove();
    // Out of sight but laid out: Firefox runs no animation frames in a frame
    // that is not displayed, and the show and its video script wait for them.
    frame = el('iframe', { title: 'the intro, for its video', tabIndex: -1 });
    frame.setAttribute('aria-hidden', 'true');
    frame.style.cssText = 'position: fixed; left: 0; top: 0; width: 1px; height: 1px; border: 0; opacity: 0; pointer-events: none;';
    const loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
    frame.srcdoc = await page();
    document.body.append(frame);
    await loaded;
    const w = frame.contentWindow;
    await started(w, 5000);
    if (w.zorvex.state === 'refused') throw new Error(w.document.getElementById('end-text')?.textContent || 'the intro was refused');
    try {
      return await w.zorvexVideo.make(job);
    } finally {
      frame.remove();
      frame = null;
    }
  };
  return control(where, makeInFrame, () => frame?.contentWindow?.zorvexVideo?.cancel(), { open: true });
}

window.zorvexVideo = { make, cancel, attach, attachMaker, missingEncoder, rate: RATE };
window.dispatchEvent(new Event('zorvex-video'));

// The show's own page puts the control in its toolbar (#tools), or in a
// corner while it has none; the maker page in its place for outputs.
if (window.zorvexMaker) {
  const m = window.zorvexMaker;
  attachMaker(m.outputs.querySelector('#output-video') || m.outputs, () => new TextDecoder().decode(m.pageBytes()));
} else if (document.getElementById('screen') && engine()) {
  attach(document.getElementById('tools'));
}

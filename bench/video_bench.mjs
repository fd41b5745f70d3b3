// "Save as video" in headless chromium and firefox-esr, one run of each
// beside the other:
//   mp4     the whole show (a key at the end of the first pass) to H.264 in
//           MP4: seconds, frames a second, times real time, the file's size;
//   webm    the same where the browser offers no H.264: VP9 in WebM;
//   mp4+tune, webm+tune  the same of an intro with a tune (its page packed
//           with assets/tunes/band-bounce.s3m), the tune as its sound;
//   heap    the JavaScript heap's peak while each is made (sampled at every
//           progress step, 25 a second), and its size before (chromium);
//   size    what the video costs the page: its script gzipped (-9), and the
//           page with it.
// node --experimental-websocket --no-warnings bench/video_bench.mjs
// (ZORVEX_WEB_BUILD names the web build folder, build-web by default;
// ZORVEX_BROWSER=chromium or firefox one browser).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { Browser } from '../tests/web/browser.mjs';
import { NATIVE, SOURCE, WEB, run, tempDir } from '../tests/web/support.mjs';

const PAGE = join(WEB, 'zorvex.html');
const TUNED = join(tempDir('video-bench'), 'tune.html');
const packed = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(SOURCE, 'assets', 'picture.gif'),
  '--text', join(SOURCE, 'assets', 'scroll.txt'), '--tune', join(SOURCE, 'assets', 'tunes', 'band-bounce.s3m'),
  '--web', TUNED, '--template', join(WEB, 'zorvex-page.html')]);
if (packed.code !== 0) throw new Error(packed.err);
const NO_AVC = `{ const s = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  VideoEncoder.isConfigSupported = (c) => c.codec.startsWith('avc1') ? Promise.resolve({ supported: false }) : s(c); }`;
const RATE = 25175000 / 359200;
const gz = (file) => gzipSync(readFileSync(file), { level: 9 }).length;

const page = readFileSync(PAGE).length, script = readFileSync(join(WEB, 'zorvex-video.js')).length;
console.log(`size      video script ${script} bytes raw, ${gz(join(WEB, 'zorvex-video.js'))} gzipped; ` +
  `zorvex.html ${page} raw, ${gz(PAGE)} gzipped`);

for (const name of (process.env.ZORVEX_BROWSER || 'chromium,firefox').split(',')) {
const browser = await Browser.launch({ name, extraArgs: name === 'chromium' ? ['--enable-precise-memory-info'] : [] });
try {
  for (const [what, page, setup] of [
    ['mp4', PAGE, ''], ['webm', PAGE, NO_AVC], ['mp4+tune', TUNED, ''], ['webm+tune', TUNED, NO_AVC],
  ]) {
    const tab = await browser.open(pathToFileURL(page).href + '#clock=virtual', { setup });
    await tab.until('window.zorvex && zorvex.state !== "loading" && window.zorvexVideo', 60000);
    const r = await tab.eval(`(async () => {
      const heap = () => performance.memory?.usedJSHeapSize ?? 0;
      const before = heap();
      let peak = before;
      const t0 = performance.now();
      const v = await zorvexVideo.make({ onProgress: () => { peak = Math.max(peak, heap()); } });
      const ms = performance.now() - t0;
      peak = Math.max(peak, heap());
      return { ms, frames: v.frames, bytes: v.blob.size, codec: v.codec, audio: v.audio, before, peak };
    })()`, 600000);
    const seconds = r.ms / 1000, show = r.frames / RATE;
    console.log(`${name.padEnd(9)} ${what.padEnd(9)} ${r.frames} frames (${show.toFixed(1)} s of show) in ${seconds.toFixed(2)} s: ` +
      `${(r.frames / seconds).toFixed(0)} frames a second, ${(show / seconds).toFixed(1)}x real time ` +
      `(target >= 6x for MP4); ${r.codec}${r.audio ? ` + ${r.audio}` : ''}, ${(r.bytes / 1048576).toFixed(1)} MiB`);
    if (r.before)
      console.log(`heap      ${what}: peak ${(r.peak / 1048576).toFixed(1)} MiB while making it ` +
        `(${(r.before / 1048576).toFixed(1)} MiB before)`);
    await tab.close();
  }
} finally {
  await browser.close();
}
}

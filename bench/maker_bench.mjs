// The maker page's figures, in one run in headless chromium:
//   size      the maker page raw and gzipped (target <= 200 kB), and a page
//             it makes beside the player zorvex.html;
//   picture   from choosing a 12-megapixel JPEG (4000x3000, our own: a
//             plasma fractal by ImageMagick) to the preview showing its first
//             frame (target <= 1 s), with the steps on the way: decoded,
//             its pixels read, fitted and quantised, the preview shown; and
//             the longest pause of the page's animation frames meanwhile;
//   text      from a typed character to the preview showing the new text
//             (its 250 ms of settling time included).
//
//   node --experimental-websocket bench/maker_bench.mjs [RUNS]
// (ZORVEX_BUILD and ZORVEX_WEB_BUILD name the build folders.)
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { Browser } from '../tests/web/browser.mjs';
import { WEB, tempDir, serve, run } from '../tests/web/support.mjs';

const RUNS = Number(process.argv[2] || 5);
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const kB = (n) => `${(n / 1000).toFixed(1)} kB`;
const gz = (b) => gzipSync(b, { level: 9 }).length;

const maker = readFileSync(join(WEB, 'zorvex-maker.html'));
const player = readFileSync(join(WEB, 'zorvex.html'));
console.log(`size      maker ${maker.length} bytes raw, ${gz(maker)} gzipped (${kB(gz(maker))}; target <= 200 kB)`);

const server = await serve(WEB);
const browser = await Browser.launch({ width: 1280, height: 960 });
try {
  const page = await browser.newPage({ width: 1280, height: 960 });
  await page.goto(`${server.url}zorvex-maker.html`);
  await page.until('window.zorvexMaker && zorvexMaker.state.ready', 30000);
  const made = Buffer.from(await page.eval('new TextDecoder().decode(zorvexMaker.pageBytes())'));
  console.log(`size      a page it makes ${made.length} bytes raw, ${gz(made)} gzipped; the player zorvex.html ` +
    `${player.length} raw, ${gz(player)} gzipped`);

  // The photo: a plasma fractal, softened, as a camera's JPEG (ImageMagick).
  const dir = tempDir('maker-bench');
  const photo = join(dir, 'photo-12mp.jpg');
  const made12 = run('convert', ['-seed', '5', '-size', '4000x3000', 'plasma:fractal', '-blur', '0x2', '-quality', '90',
    photo], { cwd: dir });
  if (made12.code !== 0) throw new Error(`convert: ${made12.err}`);
  const jpeg = readFileSync(photo);

  const { root } = await page.send('DOM.getDocument', {});
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#picture-file' });
  const steps = { decoded: [], pixels: [], made: [], shown: [], pause: [] };
  for (let run = 0; run < RUNS; ++run) {
    // The page's own animation frames meanwhile: the longest gap between two.
    await page.eval('window.benchGaps = [], (function tick(t0) { requestAnimationFrame((t) => { ' +
      'if (t0) benchGaps.push(t - t0); if (!window.benchStop) tick(t); }); })()');
    const generation = await page.eval('zorvexMaker.state.generation');
    await page.send('DOM.setFileInputFiles', { nodeId, files: [photo] });
    await page.until(`zorvexMaker.state.generation > ${generation} && zorvexMaker.state.previewShown`, 30000);
    const t = await page.eval('zorvexMaker.state.timings');
    if (!/4000×3000 JPEG/.test(await page.eval('zorvexMaker.state.lines.picture.text')))
      throw new Error('the photo was not taken: ' + (await page.eval('zorvexMaker.state.lines.picture.text')));
    steps.decoded.push(t.pictureDecoded - t.pictureChosen);
    steps.pixels.push(t.picturePixels - t.pictureChosen);
    steps.made.push(t.pictureMade - t.pictureChosen);
    steps.shown.push(t.previewShown - t.pictureChosen);
    steps.pause.push(await page.eval('window.benchStop = true, Math.max(...benchGaps)'));
    await page.eval('new Promise((r) => setTimeout(() => { window.benchStop = false; r(); }, 50))');
  }
  const ms = (a) => `${median(a).toFixed(0)} ms`;
  console.log(`picture   12-megapixel JPEG (${jpeg.length} bytes) to the preview showing it: ${ms(steps.shown)} ` +
    `(median of ${RUNS}; target <= 1000 ms); decoded at ${ms(steps.decoded)}, pixels read at ${ms(steps.pixels)}, ` +
    `fitted and quantised at ${ms(steps.made)} (in the page's worker: ${await page.eval('zorvexMaker.state.pictureBy')}); ` +
    `the page's longest pause meanwhile ${ms(steps.pause)}`);

  const typed = [];
  await page.eval('(() => { const t = document.getElementById("text"); t.focus(); t.select(); })()');
  await page.send('Input.insertText', { text: 'A short text, ' });
  for (let run = 0; run < RUNS; ++run) {
    const generation = await page.eval('(document.getElementById("text").focus(), zorvexMaker.state.generation)');
    await page.send('Input.insertText', { text: 'x' });
    await page.until(`zorvexMaker.state.generation > ${generation} && zorvexMaker.state.previewShown`, 30000);
    const t = await page.eval('zorvexMaker.state.timings');
    typed.push(t.previewShown - t.textChanged);
  }
  console.log(`text      a typed character to the preview showing it: ${ms(typed)} (median of ${RUNS}; ` +
    'target <= 1000 ms, 250 ms of it the settling time)');
  await page.close();
} finally {
  await browser.close();
  await server.close();
}

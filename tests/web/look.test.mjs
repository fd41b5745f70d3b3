// The page's looks in chromium: the picture drawn at the device's own pixels
// is, pixel for pixel, what the window's scaler makes at that size (crisp
// and VGA, a device pixel ratio of 1 and 2, mode 13h and the text screen),
// with black bars around it; the VGA look says when the picture is too low
// for its scanlines. The pace of the display shows every frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Browser } from './cdp.mjs';
import { WEB, nativeExe, nativeFrames } from './support.mjs';
import { scaledReference, assertPicture } from './reference.mjs';

const PAGE = pathToFileURL(join(WEB, 'zorvex.html')).href;
const SHOTS = join(WEB, 'test-shots');
let browser;
before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  browser = await Browser.launch();
});
after(async () => { await browser?.close(); });

async function open(hash, size) {
  const page = await browser.newPage();
  await page.resize(...size);
  await page.goto(`${PAGE}#${hash}`);
  await page.until('window.zorvex && zorvex.state !== "loading"');
  return page;
}
const settled = (page) => page.eval('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())))');

const KEYS = '600:space';
const FRAMES = [1, 181, 660];  // the text screen, the picture opening, the scroller
const dumps = nativeFrames(nativeExe(), KEYS, FRAMES);

const sizes = [
  { name: '1280x960', size: [1280, 960], ratio: 1 },
  { name: '1920x1080 at a device pixel ratio of 2', size: [1920, 1080], ratio: 2 },
];
for (const look of ['crisp', 'vga'])
  for (const s of sizes)
    test(`#look=${look} at ${s.name}: the window's scaler, pixel for pixel`, async () => {
      const page = await open(`clock=virtual&keys=${KEYS}&look=${look}`, [...s.size, { ratio: s.ratio }]);
      for (const f of FRAMES) {
        await page.eval(`zorvex.runTo(${f})`);
        await settled(page);
        const got = await page.eval('zorvex.canvasRows()');
        assert.deepEqual([got.width, got.height], [s.size[0] * s.ratio, s.size[1] * s.ratio], 'the canvas has device pixels');
        const d = dumps[f];
        assertPicture(got, scaledReference(d, got.width, got.height, look), `frame ${f}`);
      }
      assert.equal(await page.eval('zorvex.lookNote'), '', 'no note: the look fits');
      if (s.ratio === 2) writeFileSync(join(SHOTS, `look-${look}-3840x2160.png`), await page.screenshot());
      await page.close();
    });

test('#look=vga below 800 pixels of height: the crisp look stands in, and the page says so', async () => {
  const page = await open(`clock=virtual&keys=${KEYS}&look=vga`, [800, 600]);
  await page.eval('zorvex.runTo(660)');
  await settled(page);
  const got = await page.eval('zorvex.canvasRows()');
  assertPicture(got, scaledReference(dumps[660], 800, 600, 'crisp'), 'at 800x600');
  assert.match(await page.eval('zorvex.lookNote'), /VGA look needs a picture at least 800 pixels tall; at 600 the crisp look/);
  assert.match(await page.eval('document.getElementById("look-note").textContent'), /at 600/);
  // Taller, the scanlines come, and the note goes.
  await page.resize(1280, 960);
  await page.until('zorvex.view().pixelHeight === 960');
  await settled(page);
  assertPicture(await page.eval('zorvex.canvasRows()'), scaledReference(dumps[660], 1280, 960, 'vga'), 'at 1280x960');
  assert.equal(await page.eval('zorvex.lookNote'), '');
  assert.deepEqual(page.console, []);
  await page.close();
});

test('#look=smooth stretches the PC\'s pixels to the 4:3 box at the device\'s pixels', async () => {
  const page = await open(`clock=virtual&keys=${KEYS}&look=smooth`, [1920, 1080, { ratio: 2 }]);
  await page.eval('zorvex.runTo(660)');
  await settled(page);
  const got = await page.eval('zorvex.canvasRows()');
  assert.deepEqual([got.x, got.y, got.w, got.h], [480, 0, 2880, 2160]);
  assert.equal(got.litBars, 0);
  assert.ok(new Set(got.rows).size > 100, 'a picture, not a blank');
  await page.close();
});

test('#pace=display shows every frame, one at each refresh; the default clock skips some at 60 Hz', async () => {
  const count = async (hash) => {
    const page = await open(hash, [800, 600]);
    await page.until('zorvex.shown > 10', 20000);
    const a = await page.eval('[zorvex.shown, zorvex.frame, zorvex.skipped]');
    await new Promise((r) => setTimeout(r, 2000));
    const b = await page.eval('[zorvex.shown, zorvex.frame, zorvex.skipped]');
    assert.deepEqual(page.console, []);
    await page.close();
    return { shown: b[0] - a[0], frames: b[1] - a[1], skipped: b[2] - a[2] };
  };
  const display = await count('pace=display');
  assert.ok(display.shown > 30, `frames were shown (${display.shown})`);
  assert.equal(display.skipped, 0, 'no frame skipped');
  assert.equal(display.frames, display.shown, 'each frame shown once');
  const clock = await count('');
  assert.ok(clock.skipped > 0, `the 70 Hz clock skips frames on a 60 Hz display (${JSON.stringify(clock)})`);
});

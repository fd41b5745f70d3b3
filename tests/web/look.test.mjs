// The page's looks in each browser: the picture drawn at the device's own
// pixels is, pixel for pixel, what the window's scaler makes at that size
// (crisp and VGA, a device pixel ratio of 1 and 2, mode 13h and the text
// screen), with black bars around it; the VGA look says when the picture is
// too low for its scanlines. The pace of the display shows every frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { WEB, tempDir, nativeExe, nativeFrames, closeClean } from './support.mjs';
import { scaledReference, assertPicture } from './reference.mjs';
import { inBrowsers } from './browser.mjs';

const PAGE = pathToFileURL(join(WEB, 'zorvex.html')).href;
const KEYS = '600:space';
const FRAMES = [1, 181, 660];  // the text screen, the picture opening, the scroller
const dumps = nativeFrames(nativeExe(), KEYS, FRAMES);

const sizes = [
  { name: '1280x960', width: 1280, height: 960, ratio: 1 },
  { name: '1920x1080 at a device pixel ratio of 2', width: 1920, height: 1080, ratio: 2 },
];

inBrowsers('the looks', (browser) => {
  const shots = tempDir(`shots-${browser.name}`);
  const open = (hash, size) => browser.player(`${PAGE}#${hash}`, size);

  for (const look of ['crisp', 'vga'])
    for (const s of sizes)
      test(`#look=${look} at ${s.name}: the window's scaler, pixel for pixel`, async () => {
        const page = await open(`clock=virtual&keys=${KEYS}&look=${look}`, s);
        for (const f of FRAMES) {
          await page.z.runTo(f);
          await page.settled();
          const got = await page.z.canvasRows();
          assert.deepEqual([got.width, got.height], [s.width * s.ratio, s.height * s.ratio], 'the canvas has device pixels');
          assertPicture(got, scaledReference(dumps[f], got.width, got.height, look), `frame ${f}`);
        }
        assert.equal(await page.z.lookNote(), '', 'no note: the look fits');
        if (s.ratio === 2) await page.screenshot(join(shots, `look-${look}-3840x2160.png`));
        await closeClean(page, `drawing the ${look} look`);
      });

  test('#look=vga below 800 pixels of height: the crisp look stands in, and the page says so', async () => {
    const page = await open(`clock=virtual&keys=${KEYS}&look=vga`, { width: 800, height: 600 });
    await page.z.runTo(660);
    await page.settled();
    assertPicture(await page.z.canvasRows(), scaledReference(dumps[660], 800, 600, 'crisp'), 'at 800x600');
    assert.match(await page.z.lookNote(), /VGA look needs a picture at least 800 pixels tall; at 600 the crisp look/);
    assert.match(await page.eval('document.getElementById("look-note").textContent'), /at 600/);
    // Taller, the scanlines come, and the note goes.
    await page.resize(1280, 960);
    await page.z.until('view().pixelHeight === 960');
    await page.settled();
    assertPicture(await page.z.canvasRows(), scaledReference(dumps[660], 1280, 960, 'vga'), 'at 1280x960');
    assert.equal(await page.z.lookNote(), '');
    await closeClean(page, 'changing from the crisp look to the VGA look');
  });

  test('#look=smooth stretches the PC\'s pixels to the 4:3 box at the device\'s pixels', async () => {
    const page = await open(`clock=virtual&keys=${KEYS}&look=smooth`, { width: 1920, height: 1080, ratio: 2 });
    await page.z.runTo(660);
    await page.settled();
    const got = await page.z.canvasRows();
    assert.deepEqual([got.x, got.y, got.w, got.h], [480, 0, 2880, 2160]);
    assert.equal(got.litBars, 0);
    assert.ok(new Set(got.rows).size > 100, 'a picture, not a blank');
    await closeClean(page, 'drawing the smooth look');
  });

  test('#pace=display shows every frame, one at each refresh; the default clock skips some at 60 Hz', async () => {
    const count = async (hash) => {
      const page = await open(hash, { width: 800, height: 600 });
      await page.z.until('shown > 10');
      const a = await page.z.counts();
      await new Promise((r) => setTimeout(r, 2000));
      const b = await page.z.counts();
      await closeClean(page, `playing at #${hash}`);
      return { shown: b.shown - a.shown, frames: b.frames - a.frames, skipped: b.skipped - a.skipped };
    };
    const display = await count('pace=display');
    assert.ok(display.shown > 30, `frames were shown (${display.shown})`);
    assert.equal(display.skipped, 0, 'no frame skipped');
    assert.equal(display.frames, display.shown, 'each frame shown once');
    const clock = await count('');
    assert.ok(clock.skipped > 0, `the 70 Hz clock skips frames on a 60 Hz display (${JSON.stringify(clock)})`);
  });
});

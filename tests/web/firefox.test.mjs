// The page in Debian's firefox-esr, driven over WebDriver BiDi: from
// file:// it plays in real time and a key ends the show with exit code 0;
// on the virtual clock its frames are the native build's frames, and its
// looks are the window's scaler's at 1280x960 and at a device pixel ratio
// of 2; never a console message.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Firefox } from './bidi.mjs';
import { WEB, nativeExe, nativeFrames, pagePixels, assertSameFrame, closeClean } from './support.mjs';
import { scaledReference, assertPicture } from './reference.mjs';

const PAGE = pathToFileURL(join(WEB, 'zorvex.html')).href;
const SHOTS = join(WEB, 'test-shots');
let browser;
before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  try {
    browser = await Firefox.launch();
  } catch (e) {
    throw new Error(`firefox-esr cannot start here, so the page cannot be tested in it: ${e.message}`);
  }
});
after(async () => { await browser?.close(); });

async function open(hash = '', size = [800, 600, {}]) {
  const page = await browser.newPage();
  await page.resize(...size);
  await page.goto(`${PAGE}${hash ? '#' + hash : ''}`);
  await page.until('window.zorvex && zorvex.state !== "loading"');
  return page;
}
test('firefox: from file:// the page plays in real time, and a key ends the show with exit code 0', async () => {
  const page = await open();
  assert.equal(await page.eval('zorvex.virtual'), false);
  await page.until('zorvex.frame > 250', 30000);
  writeFileSync(join(SHOTS, 'firefox-playing.png'), await page.screenshot());
  await page.key(' ');
  await page.until('zorvex.state === "ended"', 20000);
  assert.equal(await page.eval('zorvex.exitCode'), 0);
  assert.match(await page.eval('document.getElementById("end").innerText'), /exit code 0\b/);
  await closeClean(page, 'playing from file://');
});

test('firefox: on the virtual clock the frames are the native frames', async () => {
  const keys = '600:space', frames = [1, 14, 15, 181, 400, 660];
  const want = nativeFrames(nativeExe(), keys, frames);
  const page = await open(`keys=${keys}&clock=virtual`);
  for (const f of frames) {
    assert.equal((await page.eval(`zorvex.runTo(${f})`)).frame, f);
    assertSameFrame(await pagePixels(page), want[f], `frame ${f}`);
  }
  const end = await page.eval('zorvex.runTo(1e9)');
  assert.deepEqual([end.state, end.exitCode], ['ended', 0]);
  await closeClean(page, 'running on the virtual clock');
});

test('firefox: both looks are the window\'s scaler at 1280x960 and at 1920x1080 with a device pixel ratio of 2', async () => {
  const want = nativeFrames(nativeExe(), '600:space', [660])[660];
  for (const look of ['crisp', 'vga'])
    for (const [w, h, ratio] of [[1280, 960, 1], [1920, 1080, 2]]) {
      const page = await open(`keys=600:space&clock=virtual&look=${look}`, [w, h, { ratio }]);
      await page.eval('zorvex.runTo(660)');
      await page.eval('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())))');
      const got = await page.eval('zorvex.canvasRows()');
      assert.deepEqual([got.width, got.height], [w * ratio, h * ratio], `${look} at ${w}x${h}x${ratio}: device pixels`);
      assertPicture(got, scaledReference(want, got.width, got.height, look), `${look} at ${w}x${h}x${ratio}`);
      await closeClean(page, `drawing the ${look} look`);
    }
});

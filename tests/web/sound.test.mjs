// The intro's tune in the page, in each browser: nothing sounds before the
// loudspeaker is pressed and the tune does after it, with the show going
// on; the address remembers it; the samples are the native player's on
// the show's own clock; an intro without a tune shows no loudspeaker and
// loads no tune script.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { NATIVE, SOURCE, WEB, run, serve, tempDir, closeClean } from './support.mjs';
import { inBrowsers } from './browser.mjs';

const dir = tempDir('sound');
const TUNE = join(SOURCE, 'assets', 'tunes', 'band-bounce.s3m');
const pack = (...args) => run(join(NATIVE, 'zorvex-pack'), ['--picture', join(SOURCE, 'assets', 'picture.gif'),
  '--text', join(SOURCE, 'assets', 'scroll.txt'), '--tune', TUNE, ...args]);

const sound = (page) => page.eval('zorvex.sound()');
const hint = (page) => page.eval('document.getElementById("hint").textContent');
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

inBrowsers('the tune', (browser) => {
  let server;
  before(async () => {
    pack('--web', join(dir, 'tune.html'), '--template', join(WEB, 'zorvex-page.html'));
    copyFileSync(join(WEB, 'zorvex.html'), join(dir, 'plain.html'));
    server = await serve(dir);
  });
  after(() => server?.close());

  test('no sound before the loudspeaker, the tune after it, and the show plays on', async () => {
    const page = await browser.player(`${server.url}tune.html`);
    assert.match(await hint(page), /loudspeaker/);
    // The tune's script comes after the first frame and renders every
    // retrace from the first, but nothing goes to the speakers.
    await page.until('zorvex.sound().rendered > 48000', 20000);
    let s = await sound(page);
    assert.deepEqual([s.on, s.state, s.posted, s.played], [false, 'none', 0, 0]);

    const [x, y] = await page.centre('#sound');
    await page.mouseMove(x, y);
    await pause(400);
    await page.click(x, y);
    await page.until('zorvex.sound().played > 24000 && zorvex.sound().peak > 0.05', 20000);
    s = await sound(page);
    assert.deepEqual([s.on, s.state, s.rate], [true, 'running', 48000]);
    assert.ok(s.posted >= s.played, `${s.played} played of ${s.posted} sent`);
    assert.equal(await page.z.state(), 'running', 'the loudspeaker is no key');
    assert.match(await page.eval('location.hash'), /^#sound=on$/);
    assert.equal(await page.z.starts(), 1, 'remembering it starts no new run');

    // Off again: nothing more is sent.
    await page.click(x, y);
    s = await sound(page);
    assert.equal(s.on, false);
    await pause(300);
    assert.equal((await sound(page)).posted, s.posted);
    assert.equal(await page.eval('location.hash'), '');
    await closeClean(page, 'the tune on and off');
  });

  test('sound=on starts it unasked where the browser lets it, else the loudspeaker waits', async () => {
    // Firefox here lets pages start sound (its autoplay setting) and says
    // so; chromium's context does not start, and the loudspeaker waits for
    // its press.
    const page = await browser.player(`${server.url}tune.html#sound=on`);
    if (browser.firefox) {
      await page.until('zorvex.sound().played > 4800', 20000);
      assert.equal((await sound(page)).on, true);
    } else {
      await page.until('zorvex.sound().rendered > 48000', 20000);
      const s = await sound(page);
      assert.deepEqual([s.on, s.played], [false, 0]);
      assert.notEqual(s.state, 'running');
      const [x, y] = await page.centre('#sound');
      await page.mouseMove(x, y);
      await pause(400);
      await page.click(x, y);
      await page.until('zorvex.sound().played > 4800', 20000);
      assert.match(await page.eval('location.hash'), /^#sound=on$/);
      // Headless chromium says it lets the context start, then warns that
      // it did not: its one message here.
      page.console = page.console.filter((m) => !/AudioContext was not allowed to start/.test(m));
    }
    await closeClean(page, 'sound=on');
  });

  test('the samples are the native player\'s, retrace by retrace', async () => {
    const exe = join(dir, 'zorvex.exe');
    pack('--out', exe);
    const native = run(exe, ['--headless', '--keys', '600:space', '--audio-hash'], { cwd: dir }).out.trim();
    const page = await browser.player(`${server.url}tune.html#clock=virtual&keys=600:space`);
    const end = await page.z.runTo(1e9);
    assert.deepEqual([end.state, end.exitCode], ['ended', 0]);
    await page.until('zorvex.sound().loaded', 20000);
    const s = await sound(page);
    assert.equal(`audio ${s.rendered} ${s.crc.toString(16).padStart(8, '0')}`, native);
    assert.equal(s.posted, 0);
    await closeClean(page, 'the samples of a whole show');
  });

  test('an intro without a tune has no loudspeaker and loads no tune script', async () => {
    const page = await browser.player(`${server.url}plain.html`);
    await page.z.untilFrame(150);
    await pause(1200);
    assert.equal(await page.eval('document.getElementById("sound")'), null);
    assert.doesNotMatch(await hint(page), /loudspeaker/);
    assert.equal(await page.eval('typeof window.zorvexTune'), 'undefined');
    assert.equal((await sound(page)).tune, false);
    await closeClean(page, 'an intro without a tune');
  });
});

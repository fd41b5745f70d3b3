// The page in each browser. Opened from file:// and from a server on
// 127.0.0.1 it plays; on the virtual clock its frames are the native
// build's frames; keys end the show; the end line and "Play again"; 4:3 at
// any size and in fullscreen; a page of zorvex-pack --web shows its own
// picture; never a console message.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { NATIVE, WEB, run, tempDir, nativeExe, writePng, serve, nativeFrames, assertSameFrame, closeClean } from './support.mjs';
import { inBrowsers } from './browser.mjs';

const PAGE = join(WEB, 'zorvex.html');
const FILE = pathToFileURL(PAGE).href;

inBrowsers('the page', (browser) => {
  const shots = tempDir(`shots-${browser.name}`);
  let server;
  before(async () => { server = await serve(WEB); });
  after(() => server?.close());

  test('a step the page never answers fails at its limit and says what it waited for', async () => {
    const page = await browser.player(`${server.url}zorvex.html#clock=virtual`);
    await assert.rejects(page.eval('new Promise(() => {})', 500),
      /^Error: timed out after 0\.5 s waiting for the page to evaluate new Promise\(\(\) => \{\}\)$/);
    await assert.rejects(page.z.untilState('ended', 500),
      /^Error: timed out after 0\.5 s waiting for window\.zorvex && window\.zorvex\.state === "ended"$/);
    // A server that takes the request and never answers it.
    const silent = createServer(() => {});
    await new Promise((r) => silent.listen(0, '127.0.0.1', r));
    const never = `http://127.0.0.1:${silent.address().port}/never.html`;
    try {
      await assert.rejects(page.goto(never, 500), (e) => e.message.startsWith(`cannot open ${never}: `) && /500 ?ms/.test(e.message));
    } finally {
      silent.closeAllConnections();
      silent.close();
    }
    await closeClean(page, 'waiting in vain');
  });

  test('from file:// the page plays in real time, and a key ends the show with exit code 0', async () => {
    const page = await browser.player(FILE);
    assert.equal(await page.z.virtual(), false);
    await page.z.untilFrame(250);  // past the reveal, in the scroller
    const view = await page.z.view();
    assert.deepEqual([view.frameWidth, view.frameHeight], [320, 200], 'mode 13h');
    await page.screenshot(join(shots, 'file-playing.png'));
    await page.key('Space');
    await page.z.untilState('ended');
    assert.equal(await page.z.exitCode(), 0);
    const line = await page.eval('document.getElementById("end").innerText');
    assert.match(line, /exit code 0\b/);
    assert.match(line, /Play again/);
    assert.equal((await page.z.view()).frameWidth, 720, 'the final text screen');
    await page.screenshot(join(shots, 'file-ended.png'));
    await closeClean(page, 'playing from file://');
  });

  test('Ctrl+C ends the show with exit code 255 and ^C on the text screen', async () => {
    const page = await browser.player(FILE);
    await page.z.untilFrame(200);
    await page.key('KeyC', ['Control']);
    await page.z.untilState('ended');
    assert.equal(await page.z.exitCode(), 255);
    assert.match(await page.eval('document.getElementById("end").innerText'), /exit code 255\b/);
    assert.match(await page.z.screenText(), /\^C/);
    await closeClean(page, 'ending with Ctrl+C');
  });

  test('F11, Alt+Enter and a double click toggle fullscreen; the picture stays 4:3 in it', async () => {
    const page = await browser.player(`${server.url}zorvex.html#clock=virtual`);
    await page.z.runTo(200);
    const toggles = [
      () => page.key('F11'),
      () => page.key('Enter', ['Alt']),
      async () => {
        const v = await page.z.view();
        await page.click(v.left + v.width / 2, v.top + v.height / 2, 2);
      },
    ];
    for (const toggle of toggles) {
      await toggle();
      await page.until('document.fullscreenElement !== null', 5000);
      const v = await page.z.view();
      assert.ok(Math.abs(v.width / v.height - 4 / 3) < 0.01, `fullscreen: ${v.width}x${v.height}`);
      await toggle();
      await page.until('document.fullscreenElement === null', 5000);
    }
    assert.equal((await page.z.status()).frame, 200, 'the keys never reached the program');
    await closeClean(page, 'toggling fullscreen');
  });

  test('a tap on a touch screen is a press of the space bar', async () => {
    const page = await browser.player(FILE);
    await page.z.untilFrame(200);
    const v = await page.z.view();
    await page.tap(v.left + v.width / 2, v.top + v.height / 2);
    await page.z.untilState('ended');
    assert.equal(await page.z.exitCode(), 0);
    await closeClean(page, 'tapping');
  });

  test('from a server on 127.0.0.1 the page plays, and on the virtual clock its frames are the native frames', async () => {
    const live = await browser.player(server.url + 'zorvex.html');
    await live.z.untilFrame(100);
    await closeClean(live, 'playing from the server');

    const keys = '600:space';
    const frames = [1, 13, 14, 15, 90, 174, 181, 400, 600, 610, 660];
    const want = nativeFrames(nativeExe(), keys, frames);
    const page = await browser.player(`${server.url}zorvex.html#keys=${keys}&clock=virtual`);
    assert.equal(await page.z.virtual(), true);
    const first = {};
    for (const f of frames) {
      const s = await page.z.runTo(f);
      assert.equal(s.frame, f);
      first[f] = await page.z.pixels();
      assertSameFrame(first[f], want[f], `frame ${f}`);
    }
    await page.screenshot(join(shots, 'server-frame-660.png'));
    const end = await page.z.runTo(1e9);
    assert.equal(end.state, 'ended');
    assert.equal(end.exitCode, 0);

    // Play again: the PC reset, the program run anew, the same frames.
    await page.z.playAgain();
    for (const f of frames) {
      assert.equal((await page.z.runTo(f)).frame, f);
      assertSameFrame(await page.z.pixels(), first[f], `frame ${f} played again`);
    }
    assert.equal((await page.z.runTo(1e9)).exitCode, 0);
    await closeClean(page, 'running on the virtual clock and playing again');
  });

  test('too little memory: the message on the text screen and exit code 203', async () => {
    const page = await browser.player(`${server.url}zorvex.html#memory=64&clock=virtual&keys=300:space`);
    const end = await page.z.runTo(1e9);
    assert.deepEqual([end.state, end.exitCode], ['ended', 203]);
    assert.match(await page.z.screenText(), /Runtime error 203/);
    await closeClean(page, 'running out of memory');
  });

  test('an address the page cannot follow is said below the picture, and nothing plays', async () => {
    const page = await browser.player(`${server.url}zorvex.html#keys=12:f13`);
    assert.equal(await page.z.state(), 'refused');
    assert.match(await page.eval('document.getElementById("end").innerText'), /keys: unknown key 'f13'/);
    assert.equal(await page.z.shown(), 0);
    await closeClean(page, 'refusing an address');
  });

  test('a page whose blocks were edited by hand says what is wrong in one line, and nothing plays', async () => {
    const html = readFileSync(PAGE, 'latin1');
    const m = /(<script id="zorvex-blocks"[^>]*data-text-offset=")(\d+)("[^>]*>\n)([^<]*)(\n<\/script>)/.exec(html);
    assert.ok(m, 'the page has its blocks element');
    const base64 = m[4], digits = base64.replace(/\s/g, '');
    // The page with the element's text offset, its text and maybe more changed.
    const edit = (offset, text, change = (s) => s) => html.replace(m[0], () => change(m[1] + offset + m[3] + text + m[5]));
    const cases = [
      ['huge offset', edit('99999999999999999999', base64), /its data-text-offset wants a number from 2 to 16777216, not '9+'/],
      ['negative offset', edit('-550400', base64), /not '-550400'/],
      ['offset beyond a file of 4 GiB', edit('4294967296', base64), /not '4294967296'/],
      ['picture beyond the text', edit(m[2], base64, (s) => s.replace(/data-picture-offset="\d+"/, 'data-picture-offset="9999999"')),
        /they do not fit its program/],
      ['no text offset', edit(m[2], base64, (s) => s.replace(/ data-text-offset="\d+"/, '')), /its data-text-offset is missing/],
      ['! in the base64', edit(m[2], digits.slice(0, 100) + '!' + digits.slice(101)), /character 102 is not base64/],
      ['last character missing', edit(m[2], base64.slice(0, -1)), /its base64 is cut short or wrongly padded/],
      ['padding added', edit(m[2], base64 + '='), /is not base64|wrongly padded/],
      ['truncated inside a group', edit(m[2], digits.slice(0, 1002)), /its base64 is cut short or wrongly padded/],
      ['truncated inside the text', edit(m[2], digits.slice(0, 400)), /they end before the picture/],
      // The program's own WebAssembly, damaged the same way.
      ['! in the program', html.replace(/"([A-Za-z0-9+/=]{20000,})"/, (w) => w.slice(0, 500) + '!' + w.slice(501)),
        /^This page's program is damaged \(its WebAssembly is not base64\)\.$/],
    ];
    const dir = tempDir('edited');
    for (const [name, html, says] of cases) {
      const file = join(dir, `${name.replace(/\W+/g, '-')}.html`);
      writeFileSync(file, html, 'latin1');
      const page = await browser.player(pathToFileURL(file).href + '#clock=virtual');
      assert.equal(await page.z.state(), 'refused', name);
      const line = await page.eval('document.getElementById("end-detail").textContent');
      assert.match(line, name.endsWith('program') ? /^This page's program/ : /^This page's blocks cannot be used: /, name);
      assert.match(line, says, name);
      assert.doesNotMatch(line, /\n/, name);
      assert.equal(await page.z.shown(), 0, `${name}: nothing shown`);
      await closeClean(page, `opening a page with ${name}`);
    }
  });

  test('the picture stays 4:3, letterboxed and centred, as the window is resized', async () => {
    const page = await browser.player(`${server.url}zorvex.html#clock=virtual`);
    await page.z.runTo(200);
    for (const [w, h] of [[800, 600], [1280, 500], [500, 900], [1023, 767], [320, 240]]) {
      await page.resize(w, h);
      await page.until(`window.innerWidth === ${w} && window.innerHeight === ${h}`);
      await page.eval('new Promise((r) => requestAnimationFrame(() => r()))');
      const v = await page.z.view();
      assert.ok(Math.abs(v.width / v.height - 4 / 3) < 0.01, `${w}x${h}: the picture is ${v.width}x${v.height}`);
      assert.ok(v.width <= w && v.height <= h && (Math.abs(v.width - w) <= 1 || Math.abs(v.height - h) <= 1),
        `${w}x${h}: the picture fills the window one way (${v.width}x${v.height})`);
      assert.ok(Math.abs(v.left - (w - v.width) / 2) <= 1 && Math.abs(v.top - (h - v.height) / 2) <= 1,
        `${w}x${h}: centred (${v.left},${v.top})`);
      assert.deepEqual([v.canvasWidth, v.canvasHeight], [w, h], 'the canvas has the page\'s own pixels');
      if (w === 1280) await page.screenshot(join(shots, 'resized-1280x500.png'));
    }
    await closeClean(page, 'resizing');
  });

  test('a page of zorvex-pack --web shows its own picture and text', async () => {
    const dir = tempDir('pack');
    // A picture of the test's own: bands of colour with a white square.
    const W = 160, H = 120, rgb = Buffer.alloc(W * H * 3);
    for (let y = 0; y < H; ++y)
      for (let x = 0; x < W; ++x) {
        const o = (y * W + x) * 3, inSquare = x > 60 && x < 100 && y > 40 && y < 80;
        rgb[o] = inSquare ? 255 : (x * 255) / W;
        rgb[o + 1] = inSquare ? 255 : (y * 255) / H;
        rgb[o + 2] = inSquare ? 255 : 128;
      }
    writePng(join(dir, 'own.png'), W, H, rgb);
    writeFileSync(join(dir, 'own.txt'), 'A PAGE OF OUR OWN, PACKED BY THE TEST. ');
    const pack = join(NATIVE, 'zorvex-pack');
    mkdirSync(join(dir, 'web'));
    let r = run(pack, ['--picture', join(dir, 'own.png'), '--text', join(dir, 'own.txt'), '--web', join(dir, 'web', 'own.html'),
      '--from', nativeExe()]);
    assert.equal(r.code, 0, r.err);
    // The same picture and text as a program of its own, for native frames.
    mkdirSync(join(dir, 'exe'));
    r = run(pack, ['--picture', join(dir, 'own.png'), '--text', join(dir, 'own.txt'), '--out',
      join(dir, 'exe', 'zorvex.exe'), '--from', nativeExe()]);
    assert.equal(r.code, 0, r.err);
    const frames = [15, 174, 300];
    const want = nativeFrames(join(dir, 'exe', 'zorvex.exe'), '400:space', frames, join(dir, 'exe'));
    const ours = nativeFrames(nativeExe(), '400:space', [300]);
    const packed = await serve(join(dir, 'web'));
    try {
      const page = await browser.player(`${packed.url}own.html#keys=400:space&clock=virtual`);
      for (const f of frames) {
        await page.z.runTo(f);
        assertSameFrame(await page.z.pixels(), want[f], `the packed page's frame ${f}`);
      }
      assert.ok(!want[300].rgb.equals(ours[300].rgb), 'the packed picture differs from ours');
      await page.screenshot(join(shots, 'packed-frame-300.png'));
      await closeClean(page, 'showing a packed page');
    } finally {
      await packed.close();
    }
  });
});

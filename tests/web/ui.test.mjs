// The page in the hands of a visitor, in each browser: addresses with
// other fragments, a fragment changed in place, refusals in one line; a
// click and a tap end the show, the hint and the toolbar do not; focus,
// names and the live region for assistive use; the credits at the end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { WEB, serve, tempDir, closeClean } from './support.mjs';
import { inBrowsers } from './browser.mjs';

const PAGE = join(WEB, 'zorvex.html');

// What the end line says in detail beneath its sentence (a refusal's reason).
const endLine = (page) => page.eval('document.getElementById("end-detail").textContent');
const rect = (page, id) => page.eval(`(() => { const r = document.getElementById('${id}').getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; })()`);
const shown = (page, id) => page.eval(`(() => { const e = document.getElementById('${id}'), s = getComputedStyle(e);
  return e.getClientRects().length > 0 && s.visibility === 'visible' && s.opacity !== '0'; })()`);
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const centre = (r) => [r.left + r.width / 2, r.top + r.height / 2];

inBrowsers('the page', (browser) => {
  const shots = tempDir(`shots-ui-${browser.name}`);
  let server;
  before(async () => { server = await serve(WEB); });
  after(() => server?.close());
  const open = (url, options) => browser.player(url, options);

  test('other fragments are left alone: #top plays, #KEYS=… in any case is read among them', async () => {
    const top = await open(pathToFileURL(PAGE).href + '#top');
    await top.z.untilFrame(100);
    assert.equal(await top.z.state(), 'running');
    await closeClean(top, 'playing #top');

    // Without the scripted key the run would wait for one and end with 3.
    const page = await open(`${server.url}zorvex.html#top&KEYS=300:SPACE&Clock=Virtual&section-2&x=%zz`);
    assert.equal(await page.z.virtual(), true);
    const end = await page.z.runTo(1e9);
    assert.deepEqual([end.state, end.exitCode], ['ended', 0]);
    await closeClean(page, 'reading #KEYS among other parts');
  });

  test('a fragment changed in place starts the show anew with its settings, playing, ended or refused', async () => {
    const page = await open(`${server.url}zorvex.html#clock=virtual&keys=300:space`);
    await page.z.runTo(15);
    const first = (await page.z.pixels()).rgb;
    await page.z.runTo(200);
    assert.equal(await page.z.starts(), 1);

    // While it plays: a new run from the PC's power-on, with the new look.
    await page.eval('location.hash = "clock=virtual&look=vga&keys=300:space"');
    await page.z.untilStarts(2, 'running');
    assert.deepEqual(await page.z.settings(), { look: 'vga', pace: 'vga' });
    assert.equal((await page.z.runTo(15)).frame, 15);
    assert.ok((await page.z.pixels()).rgb.equals(first), 'frame 15 of the new run is frame 15 of the first');

    // After the end: the new memory setting runs out of memory.
    assert.equal((await page.z.runTo(1e9)).exitCode, 0);
    await page.eval('location.hash = "clock=virtual&memory=64&keys=300:space"');
    await page.z.untilStarts(3);
    assert.equal((await page.z.runTo(1e9)).exitCode, 203);

    // A refusal, then an address it can follow.
    await page.eval('location.hash = "memory=641"');
    await page.z.untilState('refused');
    await page.eval('location.hash = "clock=virtual&keys=100:space&pace=display"');
    await page.z.untilStarts(4);
    assert.deepEqual(await page.z.settings(), { look: 'crisp', pace: 'display' });
    const again = await page.z.runTo(1e9);
    assert.deepEqual([again.state, again.exitCode], ['ended', 0]);
    await closeClean(page, 'changing the fragment in place');
  });

  test('memory beyond 640 KiB and other bad values are refused in one line with the credits, and nothing plays', async () => {
    const cases = [
      ['memory=641', "memory: wants a size in KiB from 0 to 640 (a DOS machine's conventional memory), not '641'"],
      ['memory=2097152', "memory: wants a size in KiB from 0 to 640 (a DOS machine's conventional memory), not '2097152'"],
      ['memory=4194304', "memory: wants a size in KiB from 0 to 640 (a DOS machine's conventional memory), not '4194304'"],
      ['top&look=sharp', "look: wants 'crisp', 'vga' or 'smooth', not 'sharp'"],
    ];
    for (const [hash, says] of cases) {
      const page = await open(`${server.url}zorvex.html#${hash}`);
      assert.equal(await page.z.state(), 'refused', hash);
      assert.equal(await endLine(page), `The address asks for something this page cannot do: ${says}`, hash);
      assert.equal(await page.eval('document.getElementById("again").hidden'), true);
      assert.equal(await shown(page, 'credits'), true, `${hash}: the credits`);
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(await page.z.shown(), 0, `${hash}: nothing shown`);
      await closeClean(page, `refusing #${hash}`);
    }
  });

  test('an address longer than any the page reads, a 100 kB part, %00 and control characters: one line each', async () => {
    // A million empty parts: refused at once, before they are read.
    const huge = '&'.repeat(1e6) + 'clock=virtual';
    const page = await open(`${server.url}zorvex.html#${huge}`);
    assert.equal(await page.z.state(), 'refused');
    assert.equal(await endLine(page), 'The address asks for something this page cannot do: it is 1000013 bytes ' +
      'long, more than any address of this page (at most 262144)');
    // Refused parts as the native options quote them: 40 bytes at most,
    // control characters as \xNN, nothing cut at a NUL.
    const part = 'a'.repeat(100000);
    const cases = [
      [`clock=${part}`, `clock: wants 'virtual' or 'real', not '${part.slice(0, 40)}...'`],
      ['look=%00smooth', "look: wants 'crisp', 'vga' or 'smooth', not '\\x00smooth'"],
      ['keys=5:%01%1b%7F', "keys: unknown key '\\x01\\x1B\\x7F' (use space, enter, esc, a-z, 0-9 or ctrl-break)"],
      [`keys=1%z${part}`, `keys: '1%z${part.slice(0, 37)}...' has a broken %-escape`],
    ];
    for (const [hash, says] of cases) {
      await page.eval(`location.hash = ${JSON.stringify(hash)}`);
      await page.until(`document.getElementById("end-detail").textContent.includes(${JSON.stringify(says.slice(0, 12))})`);
      assert.equal(await page.z.state(), 'refused', hash.slice(0, 40));
      assert.equal(await endLine(page), `The address asks for something this page cannot do: ${says}`, hash.slice(0, 40));
    }
    assert.equal(await page.z.shown(), 0, 'nothing shown');
    await closeClean(page, 'refusing long and strange addresses');
  });

  test('a click ends the show like a key; the fullscreen control does not, nor does a double click', async () => {
    const page = await open(pathToFileURL(PAGE).href, { width: 1280, height: 720 });
    await page.z.untilFrame(200);
    const [x, y] = centre(await rect(page, 'screen'));

    // The toolbar comes with the pointer's movement; its control toggles
    // fullscreen and the show plays on.
    assert.equal(await shown(page, 'tools'), false, 'no toolbar before the pointer moves');
    await page.mouseMove(x, y);
    await page.until('getComputedStyle(document.getElementById("tools")).opacity === "1"', 5000);
    const full = await rect(page, 'full');
    await page.click(...centre(full));
    await page.until('document.fullscreenElement !== null', 5000);
    await page.click(...centre(await rect(page, 'full')));
    await page.until('document.fullscreenElement === null', 5000);

    // A double click toggles fullscreen and is no key.
    await page.click(x, y, 2);
    await page.until('document.fullscreenElement !== null', 5000);
    await page.eval('document.exitFullscreen()');
    await new Promise((r) => setTimeout(r, 600));
    assert.equal(await page.z.state(), 'running', 'neither the control nor a double click ended the show');

    await page.click(x, y);
    await page.z.untilState('ended');
    assert.equal(await page.z.exitCode(), 0);
    await closeClean(page, 'clicking');
  });

  test('a tap ends the show; a first touch near the edge shows the toolbar, whose control does not', async () => {
    const page = await open(pathToFileURL(PAGE).href, { width: 390, height: 844, touch: true });
    await page.z.untilFrame(200);
    await page.tap(380, 420);
    await page.until('getComputedStyle(document.getElementById("tools")).opacity === "1"', 5000);
    await page.tap(...centre(await rect(page, 'full')));
    await page.until('document.fullscreenElement !== null', 5000);
    await page.eval('document.exitFullscreen()');
    await page.until('document.fullscreenElement === null', 5000);
    assert.equal(await page.z.state(), 'running', 'the touch at the edge and the control were no key');
    const [x, y] = centre(await rect(page, 'screen'));
    await page.tap(x, y);
    await page.z.untilState('ended');
    assert.equal(await page.z.exitCode(), 0);
    await closeClean(page, 'tapping');
  });

  test('without a fullscreen interface the control stretches the picture over the window, and back', async () => {
    const page = await open(`${server.url}zorvex.html#clock=virtual`, {
      width: 844, height: 390, touch: true,
      setup: 'delete Element.prototype.requestFullscreen; delete Element.prototype.webkitRequestFullscreen;',
    });
    await page.z.runTo(200);
    assert.equal(await page.eval('document.getElementById("full").title'), 'Fill the window');
    const box = () => page.z.canvasBox();
    const before = await box();
    assert.deepEqual(before, [162, 0, 520, 390]);
    await page.tap(5, 5);
    // (Firefox lets the control take a tap only once the toolbar has faded in.)
    await page.until('getComputedStyle(document.getElementById("tools")).opacity === "1"', 5000);
    await page.tap(...centre(await rect(page, 'full')));
    await page.until('document.getElementById("screen").style.transform !== ""');
    assert.deepEqual(await box(), [0, 0, 844, 390]);
    await page.tap(...centre(await rect(page, 'full')));
    await page.until('document.getElementById("screen").style.transform === ""');
    assert.deepEqual(await box(), before);
    assert.equal(await page.z.state(), 'running');
    await closeClean(page, 'filling the window');
  });

  test('in a cross-origin frame that forbids fullscreen a double click says so', async () => {
    const dir = tempDir('framed');
    writeFileSync(join(dir, 'framed.html'), '<!doctype html><title>framed</title>' +
      `<iframe src="${server.url}zorvex.html#clock=virtual" width="640" height="480"></iframe>`);
    const framed = await serve(dir);
    const page = await browser.open(`${framed.url}framed.html`);
    // The frame's own player, found by its origin.
    const inFrame = page.player('window', await page.frameOf(server.url));
    await inFrame.untilState('running');
    assert.equal(await inFrame.eval('document.fullscreenEnabled'), false);
    await inFrame.runTo(200);
    const box = await page.eval('(() => { const r = document.querySelector("iframe").getBoundingClientRect(); return [r.left, r.top]; })()');
    await page.click(box[0] + 320, box[1] + 240, 2);
    await inFrame.untilTrue('document.getElementById("hint").textContent.includes("not allowed")', 5000);
    assert.match(await inFrame.eval('document.getElementById("hint").textContent'),
      /^Fullscreen is not allowed here: .*allow="fullscreen"/);
    assert.equal(await inFrame.eval('document.fullscreenElement'), null);
    await closeClean(page, 'double clicking in a frame');
    await framed.close();
  });

  test('the hint lies outside the picture, fades, and is no key; screenshots at three sizes', async () => {
    for (const [w, h, touch] of [[1920, 1080, false], [390, 844, true], [844, 390, true]]) {
      const page = await open(pathToFileURL(PAGE).href, { width: w, height: h, touch });
      await page.z.untilFrame(180);
      assert.equal(await shown(page, 'hint'), true, `${w}x${h}: the hint is there at the start`);
      assert.equal(await page.eval('document.getElementById("hint").textContent'), 'A key, a click or a tap ends the show.');
      const hint = await rect(page, 'hint'), v = await page.z.view();
      const screen = { left: v.left, top: v.top, right: v.left + v.width, bottom: v.top + v.height };
      assert.ok(!overlap(hint, screen), `${w}x${h}: the hint ${JSON.stringify(hint)} lies off the picture ${JSON.stringify(screen)}`);
      assert.ok(hint.left >= 0 && hint.top >= 0 && hint.right <= w && hint.bottom <= h, `${w}x${h}: the hint in the window`);
      if (touch) await page.tap(w - 10, 10);
      else await page.mouseMove(w / 2, h / 2);
      await page.until('getComputedStyle(document.getElementById("tools")).opacity === "1"', 5000);
      await page.screenshot(join(shots, `hint-${w}x${h}.png`));
      assert.equal(await page.z.state(), 'running');
      await page.until('getComputedStyle(document.getElementById("hint")).visibility === "hidden"', 8000);
      await closeClean(page, `showing the hint at ${w}x${h}`);
    }
  });

  test('assistive use: a named image, a polite end line, focus on Play again, credits, a noscript line', async () => {
    const page = await open(`${server.url}zorvex.html#clock=virtual&keys=200:space`);
    assert.deepEqual(await page.eval(`(() => { const c = document.getElementById('screen');
      return [c.getAttribute('role'), c.getAttribute('aria-label').length > 10]; })()`), ['img', true]);
    assert.equal(await page.eval('document.getElementById("end-say").getAttribute("role")'), 'status');
    assert.match(await page.eval('document.querySelector("noscript").textContent'), /intro.*plays in this page[^]*needs JavaScript/);
    assert.equal(await shown(page, 'credits'), false, 'no credits while the show plays');

    assert.equal((await page.z.runTo(1e9)).exitCode, 0);
    assert.equal(await page.eval('document.activeElement.id'), 'again', 'focus on Play again');
    const credits = await page.eval('document.getElementById("credits").innerText');
    assert.equal(await shown(page, 'credits'), true);
    for (const words of [/GPL-3\.0-or-later/, /VileR/, /CC BY-SA 4\.0/, /Ultimate Oldschool PC Font Pack/])
      assert.match(credits, words);
    const links = await page.eval('[...document.querySelectorAll("#credits a")].map((a) => a.href)');
    assert.deepEqual(links, ['https://www.gnu.org/licenses/gpl-3.0.html', 'https://int10h.org/oldschool-pc-fonts/',
      'https://creativecommons.org/licenses/by-sa/4.0/']);
    await page.screenshot(join(shots, 'ended.png'));

    // Space on the focused button plays again.
    await page.key('Space');
    await page.z.untilStarts(2, 'running');
    assert.equal((await page.z.runTo(1e9)).exitCode, 0);
    await closeClean(page, 'ending and playing again from the keyboard');
  });
});

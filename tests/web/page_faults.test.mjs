// The player page as a visitor and a script meet it, in each browser: the
// keyboard (Tab is no show key, the toolbar is in the order of focus), what
// it says when it cannot play or has ended, a frozen virtual clock
// explained, the landmarks axe-core asks for; and "Save as video" called
// twice at once, its file's name, its panel on a phone and its preview.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { WEB, NATIVE, serve, tempDir, run, nativeExe, closeClean } from './support.mjs';
import { inBrowsers } from './browser.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Every listener added to any target and not removed yet (a `once` one
// until it has run), counted from before the page's own script runs.
const COUNT_LISTENERS = `
  const registered = new WeakMap(), add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  let live = 0;
  const slot = (target, type, options) => {
    let byType = registered.get(target);
    if (!byType) registered.set(target, byType = new Map());
    const key = type + (typeof options === 'object' ? !!options?.capture : !!options);
    if (!byType.has(key)) byType.set(key, new Map());
    return byType.get(key);
  };
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    if (!listener) return add.call(this, type, listener, options);
    const held = slot(this, type, options);
    if (held.has(listener)) return undefined;
    let called = listener;
    if (typeof options === 'object' && options?.once) {
      called = function (...args) {
        if (held.get(listener) === called) { held.delete(listener); --live; }
        return typeof listener === 'function' ? listener.apply(this, args) : listener.handleEvent(...args);
      };
    }
    held.set(listener, called);
    ++live;
    return add.call(this, type, called, options);
  };
  EventTarget.prototype.removeEventListener = function (type, listener, options) {
    const held = slot(this, type, options), called = held.get(listener);
    if (called) { held.delete(listener); --live; }
    return remove.call(this, type, called || listener, options);
  };
  window.zorvexLiveListeners = () => live;
`;

const focusedId = (page) => page.eval('document.activeElement ? document.activeElement.id || ' +
  'document.activeElement.className || document.activeElement.tagName : null');
const visible = (page, selector) => page.eval(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
  if (!e || !e.getClientRects().length) return false;
  const s = getComputedStyle(e); return s.visibility === 'visible' && s.opacity === '1'; })()`);
const endSays = (page) => page.eval(`({ text: document.getElementById('end-text').textContent,
  detail: document.getElementById('end-detail')?.textContent ?? null })`);

inBrowsers('the page', (browser) => {
  let server;
  before(async () => { server = await serve(WEB); });
  after(() => server?.close());
  const open = (hash, options) => browser.player(`${server.url}zorvex.html${hash}`, options);

  test('the keyboard: Tab reaches the toolbar, and neither Tab, Shift+Tab nor a key on a control is a show key',
    async () => {
      const page = await open('');
      await page.z.untilFrame(20);
      await page.key('Tab');
      assert.equal(await focusedId(page), 'full', 'the first Tab: the fullscreen control');
      await page.until('getComputedStyle(document.getElementById("tools")).opacity === "1"', 5000);
      await page.key('Tab');
      assert.equal(await focusedId(page), 'zv-open', 'the second: "Save as video"');
      await page.key('Tab', ['Shift']);
      assert.equal(await focusedId(page), 'full', 'Shift+Tab goes back');
      // A key pressed on the control is the control's.
      await page.key('Space');
      await page.settled();
      assert.equal(await page.z.state(), 'running', 'neither Tab nor a key on a control ended the show');
      await page.eval('document.activeElement.blur()');
      await page.key('Space');
      await page.z.untilState('ended', 10000);
      await closeClean(page, 'moving through the page by Tab');
    });

  test('a refused address is a plain sentence in the middle, the detail beneath it, smaller', async () => {
    const cases = [
      ['#memory=641', /memory: wants a size in KiB from 0 to 640/],
      ['#intro=AAAA', /intro: /],
    ];
    for (const [hash, detail] of cases) {
      const page = await open(hash, { width: 1280, height: 720 });
      await page.z.untilState('refused');
      const said = await endSays(page);
      assert.match(said.text, /^This link cannot be played\./, `${hash}: the sentence`);
      assert.doesNotMatch(said.text, /address|exit code|intro:/, `${hash}: no developer's words in the sentence`);
      assert.match(said.detail, detail, `${hash}: the detail`);
      const box = await page.eval(`(() => {
        const t = document.getElementById('end-text'), d = document.getElementById('end-detail');
        const r = t.getBoundingClientRect();
        return { middle: [(r.left + r.right) / 2, (r.top + r.bottom) / 2], size: parseFloat(getComputedStyle(t).fontSize),
          detail: parseFloat(getComputedStyle(d).fontSize), below: d.getBoundingClientRect().top >= r.bottom - 1 };
      })()`);
      assert.ok(Math.abs(box.middle[0] - 640) < 20 && Math.abs(box.middle[1] - 360) < 120,
        `${hash}: the sentence in the middle of the page, at ${box.middle}`);
      assert.ok(box.detail < box.size && box.below, `${hash}: the detail beneath, smaller (${box.detail} < ${box.size})`);
      await closeClean(page, `refusing ${hash}`);
    }
  });

  test('the end says the show has ended, with the exit code as a detail; #memory=0 takes the hint away at once',
    async () => {
      const cases = [
        ['#clock=virtual&keys=30:space', 0, /^exit code 0$/],
        ['#memory=0', 203, /^exit code 203/],
      ];
      for (const [hash, code, detail] of cases) {
        const page = await open(hash);
        const end = await page.z.virtual() ? await page.z.runTo(1e9) : (await page.z.untilState('ended'), await page.z.status());
        assert.equal(end.exitCode, code, hash);
        const said = await endSays(page);
        assert.equal(said.text, 'The show has ended.', hash);
        assert.match(said.detail, detail, hash);
        await page.until('!document.getElementById("hint").classList.contains("on")', 500)
          .catch(() => assert.fail(`${hash}: the hint still shows over the end`));
        await closeClean(page, `ending ${hash}`);
      }
    });

  test('#clock=virtual that no script runs says why the show stands still, until a script runs it', async () => {
    const page = await open('#clock=virtual');
    await page.until('document.getElementById("hint").classList.contains("on") && ' +
      '/clock=virtual/.test(document.getElementById("hint").textContent)', 8000);
    assert.match(await page.eval('document.getElementById("hint").textContent'), /stands still.*script/i);
    await page.z.runTo(50);
    assert.equal(await page.eval('document.getElementById("hint").classList.contains("on")'), false,
      'a script that runs it takes the line away');
    await closeClean(page, 'explaining the virtual clock');
  });

  test('every run of "Play again" on the virtual clock leaves no listener behind', async () => {
    const page = await browser.open(`${server.url}zorvex.html#clock=virtual&keys=20:space`, { setup: COUNT_LISTENERS });
    await page.z.loaded();
    const counts = [];
    for (let run = 1; run <= 12; ++run) {
      await page.z.untilStarts(run);
      assert.equal((await page.z.runTo(1e9)).exitCode, 0);
      counts.push(await page.eval('window.zorvexLiveListeners()'));
      await page.z.playAgain();
    }
    assert.equal(counts.at(-1), counts[1], `the listeners after each end: ${counts.join(' ')}`);
    await closeClean(page, 'playing again');
  });

  test('axe-core finds all of the page inside landmarks, playing and refused', async () => {
    for (const hash of ['', '#memory=641']) {
      const page = await open(hash, { width: 844, height: 390 });
      await page.p.evaluate(AXE);
      const found = await page.eval("axe.run(document, { runOnly: ['region', 'landmark-one-main'] })" +
        '.then((r) => r.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target).join(" ")))');
      assert.deepEqual(found, [], `axe-core at ${hash || 'the start'}`);
      await closeClean(page, `checking ${hash || 'the start'} with axe-core`);
    }
  });

  test('"Save as video": a second make() at once is refused, and the file is named by words without marks', async (t) => {
    const page = await open('');
    await page.untilVideo();
    if (!await page.eval('typeof VideoEncoder === "function"')) {
      await page.close();
      return t.skip('no WebCodecs here');
    }
    const both = await page.eval(`(() => {
      const first = zorvexVideo.make({ seconds: 0.2 }).then((v) => v.name, (e) => 'failed: ' + e.message);
      const second = zorvexVideo.make({ seconds: 0.2 }).then(() => 'made', (e) => e.message);
      return Promise.all([first, second]);
    })()`, 60000);
    assert.match(both[0], /^[a-z0-9-]+\.(mp4|webm)$/, 'the first is made');
    assert.equal(both[1], 'a video is already being made');
    await closeClean(page, 'making two videos at once');

    const dir = tempDir(`video-names-${browser.name}`);
    const cases = [
      ['Grüße aus Köln', 'grusse-aus-koln'],
      ['Ça va, Zoë? Straße!', 'ca-va-zoe-strasse'],
      ['Ἀθῆναι señor', 'senor'],
    ];
    for (const [title, name] of cases) {
      const file = join(dir, `${name}.html`);
      const r = run(join(NATIVE, 'zorvex-pack'), ['--web', file, '--from', nativeExe(), '--title', title, '--template',
        join(WEB, 'zorvex-page.html')]);
      assert.equal(r.code, 0, r.err);
      const titled = await browser.player(`file://${file}`);
      await titled.untilVideo();
      const made = await titled.eval('zorvexVideo.make({ seconds: 0.1 }).then((v) => v.name)', 60000);
      assert.match(made, new RegExp(`^${name}\\.(mp4|webm)$`), title);
      await closeClean(titled, `naming the video of "${title}"`);
    }
  });

  test('"Save as video" on a phone: its panel closes by a control of its own; a video made is shown', async (t) => {
    const page = await open('', { width: 390, height: 844 });
    await page.untilVideo();
    await page.eval('document.querySelector(".zv-open").click()');
    assert.ok(await visible(page, '.zv-panel'), 'the panel is open');
    assert.ok(await visible(page, '.zv-close'), 'with a control that closes it');
    await page.click(...await page.centre('.zv-close'));
    await page.until('document.querySelector(".zv-panel").hidden', 5000);
    assert.equal(await page.eval('document.querySelector(".zv-open").getAttribute("aria-expanded")'), 'false');
    assert.equal(await focusedId(page), 'zv-open', 'the focus goes back to the control that opened it');

    if (!await page.eval('typeof VideoEncoder === "function"')) {
      await page.close();
      return t.skip('no WebCodecs here');
    }
    await page.eval(`(() => { document.querySelector(".zv-open").click();
      document.querySelector('.zv-panel input[value="seconds"]').click();
      const s = document.querySelector('.zv-panel input[type="number"]'); s.value = '1';
      document.querySelector(".zv-start").click(); return 1; })()`);
    await page.until('document.querySelector(".zv-panel video")', 60000);
    const shown = await page.eval(`(() => { const v = document.querySelector(".zv-panel video");
      return { src: v.src.slice(0, 5), controls: v.controls, width: v.getBoundingClientRect().width }; })()`);
    assert.deepEqual([shown.src, shown.controls], ['blob:', true], 'the video made, to watch');
    assert.ok(shown.width > 100 && shown.width <= 390, `the preview fits the phone (${shown.width} px)`);
    await closeClean(page, 'closing the video panel and watching the video');
  });
});

// The maker page as a visitor meets it, in each browser: the keyboard in
// and out of the preview, a text that does not fit (every character
// marked where it stands, the outputs said to carry the last one that
// fits), a worker that fails, the picture framed as zorvex-pack --fit,
// --zoom and --focus frame it (the downloaded page byte for byte), and the
// pictures and controls a visitor tries: one colour, a TIFF, an SVG, an
// empty text, a camera, the heading axe-core asks for.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, join } from 'node:path';
import { WEB, NATIVE, run, tempDir, nativeExe, writePng, serve, closeClean } from './support.mjs';
import { inBrowsers } from './browser.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// A portrait photo of our own: rows of colour bands with grain, so that
// the part the frame shows is plain in its pixels.
function portrait(width, height) {
  const rgb = Buffer.alloc(width * height * 3);
  let seed = 7;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      const grain = (seed >>> 28) - 8, v = y / height, u = x / width;
      rgb.set([40 + 180 * v + grain, 200 - 120 * v + grain, 60 + 150 * u + grain].map((c) => Math.max(0, Math.min(255, Math.round(c)))),
        (y * width + x) * 3);
    }
  return rgb;
}

// A TIFF of one grey pixel, uncompressed: the format the packer reads and
// these browsers do not.
function tiff() {
  const entries = [[256, 3, 1, 1], [257, 3, 1, 1], [258, 3, 1, 8], [259, 3, 1, 1], [262, 3, 1, 1], [273, 4, 1, 0],
    [277, 3, 1, 1], [278, 3, 1, 1], [279, 4, 1, 1]];
  const ifd = 8, data = ifd + 2 + entries.length * 12 + 4;
  const b = Buffer.alloc(data + 1);
  b.write('II', 0, 'latin1');
  b.writeUInt16LE(42, 2);
  b.writeUInt32LE(ifd, 4);
  b.writeUInt16LE(entries.length, ifd);
  entries.forEach(([tag, type, count, value], i) => {
    const at = ifd + 2 + i * 12;
    b.writeUInt16LE(tag, at);
    b.writeUInt16LE(type, at + 2);
    b.writeUInt32LE(count, at + 4);
    b.writeUInt32LE(tag === 273 ? data : value, at + 8);
  });
  b[data] = 128;
  return b;
}

const focused = (page) => page.eval('document.activeElement ? document.activeElement.id || ' +
  'document.activeElement.tagName.toLowerCase() : null');

// `text` typed into the text field in place of its text; what the field
// marks (each mark with the field's offset where it starts) and what the
// maker says of the text and beside the outputs.
async function typeText(page, text) {
  await page.eval('(() => { const t = document.getElementById("text"); t.focus(); t.select(); })()');
  await page.insertText(text);
  return page.eval(`(async () => {
    const marks = [];
    let at = 0;
    for (const node of document.getElementById('text-marks').childNodes) {
      if (node.nodeName === 'MARK') marks.push([at, node.textContent]);
      at += node.textContent.length;
    }
    const note = document.getElementById('outputs-note');
    return { marks, line: zorvexMaker.state.lines.text, note: note.hidden ? null : note.textContent };
  })()`);
}

// The framing controls set as a visitor sets them; the maker's line once
// the picture is made anew.
async function frame(page, { fit = 'contain', zoom = '1', x = '50', y = '50' }) {
  return page.maker.takes(() => page.eval(`(() => {
    document.getElementById('fit-${fit}').click();
    for (const [id, value] of [['zoom', '${zoom}'], ['focus-x', '${x}'], ['focus-y', '${y}']]) {
      const input = document.getElementById(id);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
    return 1;
  })()`));
}

inBrowsers('the maker', (browser) => {
  let server, work, picture;
  before(async () => {
    work = tempDir('maker-faults');
    picture = join(work, 'portrait.png');
    writePng(picture, 300, 500, portrait(300, 500));
    server = await serve(WEB);
  });
  after(() => server?.close());
  const open = (hash = '', options) => browser.maker(`${server.url}zorvex-maker.html${hash}`, options);
  const choose = (page, path) => page.maker.takes(() => page.chooseFile('#picture-file', path));

  test('the keyboard: the controls come before the preview, and Tab or Shift+Tab leaves it with no show key', async () => {
    const page = await open('', { width: 1280, height: 800 });
    await page.maker.untilPreviewShown();
    const order = [];
    for (let i = 0; i < 40 && order.at(-1) !== 'preview'; ++i) {
      await page.key('Tab');
      order.push(await focused(page));
    }
    assert.equal(order.at(-1), 'preview', `Tab reaches the preview: ${order.join(' ')}`);
    for (const id of ['picture-file', 'text', 'download'])
      assert.ok(order.indexOf(id) >= 0 && order.indexOf(id) < order.indexOf('preview'), `${id} before the preview: ${order.join(' ')}`);
    for (const modifiers of [[], ['Shift']]) {
      if (await focused(page) !== 'preview') {
        await page.eval('document.getElementById("preview").focus()');
      }
      let left = false;
      for (let i = 0; i < 6 && !left; ++i) {
        await page.key('Tab', modifiers);
        left = await focused(page) !== 'preview';
      }
      assert.ok(left, `${[...modifiers, 'Tab'].join('+')} leaves the preview`);
      assert.deepEqual([await page.maker.preview.state(), await page.maker.preview.exitCode()], ['running', null],
        `${[...modifiers, 'Tab'].join('+')} is no key of the show`);
    }
    await closeClean(page, 'moving in and out of the preview by Tab');
  });

  test('a text that does not fit: every character marked where it stands, the outputs said to carry the last that fits',
    async () => {
      const page = await open('', { downloads: tempDir(`maker-text-downloads-${browser.name}`) });
      const cases = [
        { text: 'Hello w€rld, €€ and ✓', marks: [[7, '€'], [13, '€'], [14, '€'], [20, '✓']],
          line: /^The text's character "€" \(U\+20AC\) at line 1, column 8 has no code page 437 form; 3 more characters have none either; every one is marked\./ },
        // A character beyond 16 bits takes two of the field's units.
        { text: '😀 smile 😀', marks: [[0, '😀'], [9, '😀']], line: /"😀" \(U\+1F600\) at line 1, column 1/ },
        { text: 'line one\nl😀ne ✓', marks: [[10, '😀'], [15, '✓']], line: /at line 2, column 2/ },
        { text: 'ab😀' + 'x'.repeat(600), marks: [[2, '😀'], [546, 'x'.repeat(58)]], line: /column 3 has no code page 437 form\./ },
      ];
      for (const c of cases) {
        const typed = await typeText(page, c.text);
        assert.deepEqual(typed.marks, c.marks, `the marks in ${JSON.stringify(c.text.slice(0, 24))}`);
        assert.equal(typed.line.kind, 'bad');
        assert.match(typed.line.text, c.line);
        assert.match(typed.note ?? '', /^While the text does not fit, everything here carries the last text that fits: “ZORVEX PRESENTS/,
          'said beside the outputs, with the text they carry');
      }
      // Pressed from the keyboard (a click of WebDriver BiDi's lands beside it
      // once the long text has scrolled the page).
      await page.eval('document.getElementById("download").focus()');
      await page.key('Enter');
      await page.until('zorvexMaker.state.lines.download', 10000);
      assert.match((await page.maker.line('download')).text, /with the last text that fits\) goes to your downloads/);
      const fits = await typeText(page, 'Greetings ☺');
      assert.deepEqual([fits.marks, fits.note], [[], null], 'a text that fits: nothing marked, nothing said');
      await closeClean(page, 'typing texts that do not fit');
    });

  test('a worker that fails, or cannot be had, hands the picture to the page, which makes it', async () => {
    const cases = [
      ['a worker that throws at its first call', `const W = window.Worker;
        window.Worker = class extends W {
          constructor(url, o) { super(URL.createObjectURL(new Blob(['onmessage = () => { throw new Error("broken"); };'])), o); }
        };`],
      ['a worker whose pixels cannot be read', `const W = window.Worker;
        window.Worker = class extends W {
          constructor(url, o) { super(URL.createObjectURL(new Blob(['onmessage = (e) => postMessage({ call: e.data.call, failed: "no canvas" });'])), o); }
        };`],
      ['a browser without a canvas off the screen', 'delete window.OffscreenCanvas;'],
    ];
    // A PNG, which the packer's readers read, and a GIF, which the browser
    // decodes: a red pixel (GIF89a, two colours, LZW clear, 0, end).
    const dot = join(work, 'dot.gif');
    writeFileSync(dot, Buffer.from('GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00' +
      ',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;', 'latin1'));
    const pictures = [[picture, /^portrait\.png: 300×500 PNG, fitted into 320×200 in \d+ colours\.$/],
      [dot, /^dot\.gif: 1×1 GIF, fitted into 320×200 in 2 colours\.$/]];
    for (const [what, setup] of cases) {
      const page = await browser.open(`${server.url}zorvex-maker.html`, { setup });
      await page.until('window.zorvexMaker && zorvexMaker.state.ready', 30000);
      for (const [path, said] of pictures) {
        const line = await choose(page, path);
        assert.equal(line.kind, 'good', `${what}: ${line.text}`);
        assert.match(line.text, said, what);
        assert.equal(await page.maker.pictureBy(), 'page', `${what}: ${basename(path)}`);
      }
      await page.close();
    }
  });

  test('framing: the page downloaded is zorvex-pack --web\'s with the same --fit, --zoom and --focus', async () => {
    const dir = tempDir(`maker-framing-${browser.name}`);
    const text = join(dir, 'text.txt');
    writeFileSync(text, 'Framed by the maker');
    const downloads = tempDir(`maker-framing-downloads-${browser.name}`);
    const page = await open('', { downloads });
    assert.equal(await page.eval('document.getElementById("framing").disabled'), true, 'nothing to frame yet');
    assert.equal((await choose(page, picture)).kind, 'good');
    await page.eval('(() => { const t = document.getElementById("text"); t.value = "Framed by the maker"; ' +
      't.dispatchEvent(new Event("input")); return 1; })()');
    const cases = [
      { set: { fit: 'cover' }, args: ['--fit', 'cover'], said: '(cover)' },
      { set: { fit: 'cover', zoom: '1.5', x: '50', y: '20' }, args: ['--fit', 'cover', '--zoom', '1.5', '--focus', '50,20'],
        said: '(cover, zoom 1.5, focus 50%,20%)' },
      { set: { zoom: '0.5' }, args: ['--zoom', '0.5'], said: '(zoom 0.5)' },
      { set: {}, args: [], said: '' },
    ];
    for (const c of cases) {
      const line = await frame(page, c.set);
      assert.equal(line.kind, 'good', line.text);
      assert.ok(line.text.includes(`fitted into 320×200${c.said ? ' ' + c.said : ''} in `), line.text);
      const out = join(dir, `page-${c.args.join('') || 'unframed'}.html`);
      const r = run(join(NATIVE, 'zorvex-pack'), ['--picture', picture, '--text', text, ...c.args, '--web', out,
        '--from', nativeExe(), '--template', join(WEB, 'zorvex-page.html')]);
      assert.equal(r.code, 0, r.err);
      const made = await page.maker.page();
      assert.ok(made.equals(readFileSync(out)), `${c.args.join(' ') || 'unframed'}: the maker's page is zorvex-pack's`);
    }
    await page.eval('document.getElementById("download").scrollIntoView({ block: "center" })');
    await page.click(...await page.centre('#download'));
    const saved = await page.downloaded();
    assert.ok(readFileSync(saved).equals(readFileSync(join(dir, 'page-unframed.html'))), basename(saved));
    await closeClean(page, 'framing the picture');
  });

  test('what a visitor tries: one colour, a TIFF, an SVG, the clear control, the camera, the heading', async () => {
    const page = await open();
    const flat = join(work, 'flat.png');
    writePng(flat, 64, 48, Buffer.alloc(64 * 48 * 3, 90));  // 4:3: it fills the frame, no bars
    assert.match((await choose(page, flat)).text, /in 1 colour\.$/);
    const tif = join(work, 'scan.tif');
    writeFileSync(tif, tiff());
    const tiffLine = await choose(page, tif);
    assert.equal(tiffLine.kind, 'bad');
    assert.match(tiffLine.text, /^scan\.tif: this browser does not read TIFF pictures: save it as PNG or JPEG/);
    assert.doesNotMatch(tiffLine.text, /damaged/);

    const accept = await page.eval('document.getElementById("picture-file").accept');
    assert.doesNotMatch(accept, /svg|image\/\*/, 'the file chooser does not offer SVG');
    const svg = join(work, 'logo.svg');
    writeFileSync(svg, '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>');
    const svgLine = await choose(page, svg);
    assert.equal(svgLine.kind, 'bad');
    assert.match(svgLine.text, /^logo\.svg: an SVG file is a drawing .*not a picture of pixels: save it as PNG/);

    await page.eval('document.getElementById("clear-text").click()');
    assert.deepEqual(await page.eval('[document.getElementById("text").value, document.activeElement.id]'), ['', 'text']);
    assert.match((await page.maker.line('text')).text, /^The text is empty/);

    assert.equal(await page.eval('document.getElementById("camera").getClientRects().length'), 0,
      '"Take a photo" not offered without a touch screen');
    await closeClean(page, 'trying pictures and controls');

    for (const [w, h] of [[844, 390], [390, 844]]) {
      const small = await open('', { width: w, height: h });
      await small.p.evaluate(AXE);
      const found = await small.eval("axe.run(document, { runOnly: ['page-has-heading-one', 'region'] })" +
        '.then((r) => r.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target).join(" ")))');
      assert.deepEqual(found, [], `axe-core at ${w}x${h}`);
      await closeClean(small, `checking the maker at ${w}x${h} with axe-core`);
    }
  });

  test('"Take a photo" where a touch screen has a camera, and only there', {
    skip: browser.cannot({ firefox: 'over WebDriver BiDi it cannot stand for a touch screen' }),
  }, async () => {
    const camera = 'navigator.mediaDevices.enumerateDevices = async () => [{ kind: "videoinput", deviceId: "c", label: "", groupId: "g" }];';
    const cases = [['a phone without a camera', '', false], ['a phone with one', camera, true]];
    for (const [what, setup, offered] of cases) {
      const page = await browser.open(`${server.url}zorvex-maker.html`, { width: 390, height: 844, touch: true, setup });
      await page.until('window.zorvexMaker && zorvexMaker.state.ready', 30000);
      await page.settled();
      assert.equal(await page.eval('document.getElementById("camera").getClientRects().length > 0'), offered, what);
      await page.close();
    }
  });
});

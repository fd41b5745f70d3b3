// The maker page in Debian's chromium over the DevTools protocol, served
// from 127.0.0.1: a picture chosen through the file field and a typed text
// make the same intro as zorvex-pack makes of the same files (the preview's
// frames on the virtual clock are the native dumps, the downloaded page is
// byte for byte zorvex-pack --web's), the link plays the same frames and a
// damaged link is refused, and every bad input gets its line while the
// intro made before stays.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Browser } from './cdp.mjs';
import {
  SOURCE, NATIVE, WEB, run, tempDir, nativeExe, writePng, serve, nativeFrames, pagePixels, assertSameFrame,
  closeClean,
} from './support.mjs';

const MAKER = join(WEB, 'zorvex-maker.html');
const SHOTS = join(WEB, 'test-shots');
const PREVIEW = 'document.getElementById("preview").contentWindow';
const FRAMES = [60, 150, 400];  // the DOS screen, the picture opening, the scroller
const KEYS = '3000:space';
let browser, server, work, fixture;

// A photo-like picture of our own: a sky, a sun and hills with grain.
function photo(width, height) {
  const rgb = Buffer.alloc(width * height * 3);
  let seed = 12345;
  const noise = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 24) / 255 - 0.5;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const u = x / width, v = y / height;
      const hill = 0.62 + 0.08 * Math.sin(u * 9) + 0.04 * Math.sin(u * 23 + 1);
      const sun = Math.hypot(u - 0.7, (v - 0.3) * height / width) < 0.09;
      let c = v > hill ? [40 + 60 * u, 110 - 50 * (v - hill), 40] : sun ? [255, 220, 120] : [70 + 120 * v, 120 + 80 * v, 230 - 40 * v];
      c = c.map((k) => Math.max(0, Math.min(255, Math.round(k + 18 * noise()))));
      rgb.set(c, (y * width + x) * 3);
    }
  }
  return rgb;
}

before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  work = tempDir('maker');
  fixture = {
    picture: join(work, 'photo.png'),
    text: 'Greetings from the maker ☺ ♪ café\nand a second line ▒░▒',
  };
  writePng(fixture.picture, 800, 600, photo(800, 600));
  writeFileSync(join(work, 'text.txt'), fixture.text);
  browser = await Browser.launch({ width: 1280, height: 960 });
  server = await serve(WEB);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// zorvex-pack's intro of the same picture and text: its page and its
// container (in a folder of its own, as the show wants it).
function packNative(picture, textFile) {
  const dir = tempDir('maker-native');
  const args = ['--picture', picture, '--text', textFile, '--from', nativeExe()];
  let r = run(join(NATIVE, 'zorvex-pack'), [...args, '--out', join(dir, 'zorvex.exe')]);
  assert.equal(r.code, 0, r.err);
  r = run(join(NATIVE, 'zorvex-pack'), [...args, '--web', join(dir, 'zorvex.html'), '--template',
    join(WEB, 'zorvex-page.html')]);
  assert.equal(r.code, 0, r.err);
  return { dir, exe: join(dir, 'zorvex.exe'), page: readFileSync(join(dir, 'zorvex.html')) };
}

async function openMaker(url) {
  const page = await browser.newPage({ width: 1280, height: 960 });
  await page.goto(url);
  await page.until('window.zorvexMaker && zorvexMaker.state.ready', 30000);
  return page;
}

async function chooseFile(page, path, input = '#picture-file') {
  const { root } = await page.send('DOM.getDocument', {});
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: input });
  const before = await page.eval('zorvexMaker.state.pictureGeneration');
  await page.send('DOM.setFileInputFiles', { nodeId, files: [path] });
  await page.until(`zorvexMaker.state.pictureGeneration > ${before}`, 30000);
  return page.eval('zorvexMaker.state.lines.picture');
}

async function typeText(page, text) {
  await page.eval('(() => { const t = document.getElementById("text"); t.focus(); t.select(); })()');
  if (text === '') await page.key('Backspace', { keyCode: 8 });
  else await page.send('Input.insertText', { text });
  return page.eval('({ value: document.getElementById("text").value, line: zorvexMaker.state.lines.text, ' +
    'marked: Array.from(document.querySelectorAll("#text-marks mark"), (m) => m.textContent) })');
}

// The preview of the intro as it is now, started afresh, on the virtual clock.
async function freshPreview(page) {
  await new Promise((r) => setTimeout(r, 400));  // the text's settling time
  const generation = await page.eval('(document.getElementById("restart").click(), zorvexMaker.state.generation)');
  await page.until(`zorvexMaker.state.generation === ${generation} && ` +
    `${PREVIEW}.location.href.startsWith(zorvexMaker.state.previewUrl) && ${PREVIEW}.zorvex && ` +
    `${PREVIEW}.zorvex.state === "running"`, 30000);
}

async function clickOn(page, selector) {
  const box = await page.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  for (const type of ['mousePressed', 'mouseReleased'])
    await page.send('Input.dispatchMouseEvent', { type, ...box, button: 'left', clickCount: 1 });
}

async function assertFrames(page, at, want, what) {
  for (const f of FRAMES) {
    await page.eval(`${at}.zorvex.runTo(${f})`);
    assertSameFrame(await pagePixels(page, at), want[f], `${what}, frame ${f}`);
  }
}

test('a chosen picture and a typed text: the preview, the download and the link are zorvex-pack\'s intro', async () => {
  const native = packNative(fixture.picture, join(work, 'text.txt'));
  const want = nativeFrames(native.exe, KEYS, FRAMES, native.dir);
  const page = await openMaker(`${server.url}zorvex-maker.html#clock=virtual&keys=${KEYS}`);

  const picture = await chooseFile(page, fixture.picture);
  assert.equal(picture.kind, 'good', picture.text);
  assert.match(picture.text, /photo\.png: 800×600 PNG, fitted into 320×200 in \d+ colours/);
  assert.equal(await page.eval('zorvexMaker.state.pictureBy'), 'worker', 'the page\'s worker made the picture');
  const typed = await typeText(page, fixture.text);
  assert.equal(typed.value, fixture.text);
  assert.deepEqual([typed.line.kind, typed.marked], ['', []]);
  assert.match(await page.eval('document.getElementById("preview-line").innerText'), /^Click the preview/,
    'the note speaks of a click with a mouse');

  await freshPreview(page);
  await assertFrames(page, PREVIEW, want, 'the preview');
  writeFileSync(join(SHOTS, 'maker-1280x960.png'), await page.screenshot());

  const downloads = tempDir('maker-downloads');
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  const done = new Promise((resolve) => {
    const l = (msg) => {
      if (msg.method === 'Browser.downloadProgress' && msg.params.state === 'completed') {
        browser.listeners.delete(l);
        resolve();
      }
    };
    browser.listeners.add(l);
  });
  await clickOn(page, '#download');
  await done;
  const saved = readFileSync(join(downloads, 'zorvex.html'));
  assert.ok(saved.equals(native.page), `the downloaded page (${saved.length} bytes) is zorvex-pack --web's ` +
    `(${native.page.length} bytes)`);

  const link = await page.eval('zorvexMaker.link()');
  assert.ok(link.startsWith(`${server.url}zorvex.html#intro=`), 'the link goes to the player beside the maker');
  assert.ok(link === await page.eval('document.getElementById("link").value'), 'the link offered');
  const packed = run(join(NATIVE, 'zorvex-pack'), ['--link', `${server.url}zorvex.html`, '--from', native.exe]);
  assert.equal(packed.code, 0, packed.err);
  assert.ok(packed.out === link + '\n', `zorvex-pack --link prints the same link (${packed.out.length - 1} and ` +
    `${link.length} characters)`);
  const player = await browser.newPage();
  await player.goto(`${link}&clock=virtual&keys=${KEYS}`);
  await player.until('window.zorvex && zorvex.state === "running"');
  await assertFrames(player, 'window', want, 'the link');
  // A link as zorvex-pack --link printed it before links had a check.
  const before = `${link.split('#intro=')[0]}#intro=${Buffer.from(await page.eval('Array.from(zorvexMaker.introBytes())')).toString('base64url')}`;
  const old = await browser.newPage();
  await old.goto(`${before}&clock=virtual&keys=${KEYS}`);
  await old.until('window.zorvex && zorvex.state === "running"');
  await assertFrames(old, 'window', want, 'a link from before the check');
  await closeClean(old, 'playing a link from before the check');
  // Named as zorvex-pack --web names a page of the intro; its own name again
  // once the address carries none.
  const titleOf = (html) => /<title>([^<]*)<\/title>/.exec(html)[1].replace(/&lt;/g, '<').replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"').replace(/&amp;/g, '&');
  const linked = titleOf(native.page.toString('utf8'));
  const own = titleOf(await (await fetch(`${server.url}zorvex.html`)).text());
  assert.notEqual(linked, own, 'the linked intro\'s text begins unlike the page\'s own');
  assert.equal(await player.eval('document.title'), linked, 'the player is named by the linked intro');
  await player.eval('location.hash = ""');
  await player.until('zorvex.starts === 2 && zorvex.state === "running"');
  assert.equal(await player.eval('document.title'), own, 'without the link the player has its own name');
  await closeClean(player, 'playing the link');
  await closeClean(page, 'making the intro');
});

test('pictures of every kind give zorvex-pack\'s palette and pixels byte for byte', async () => {
  // Smooth gradients give the quantiser colours of equal weight, whose order
  // depends on how the C library sorts; flat and few colours, exact sizes.
  const kinds = {
    gradient: [1000, 700, (x, y) => [x * 255 / 1000, 0, 255 - y * 255 / 700]],
    diagonal: [640, 480, (x, y) => [(x + y) * 255 / 1120, (x + y) * 255 / 1120, 128]],
    flat: [500, 500, () => [200, 30, 30]],
    checker: [800, 600, (x, y) => (((x >> 4) + (y >> 4)) & 1 ? [250, 250, 250] : [10, 20, 120])],
    exact: [320, 200, (x, y) => [x * 3 & 255, y * 5 & 255, (x ^ y) & 255]],
    tall: [90, 1000, (x, y) => [y & 255, x * 2, 90]],
  };
  const page = await openMaker(`${server.url}zorvex-maker.html`);
  await typeText(page, fixture.text);
  for (const [name, [width, height, colour]] of Object.entries(kinds)) {
    const rgb = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) rgb.set(colour(x, y).map((v) => Math.round(v)), (y * width + x) * 3);
    const path = join(work, `${name}.png`);
    writePng(path, width, height, rgb);
    const native = packNative(path, join(work, 'text.txt'));
    assert.equal((await chooseFile(page, path)).kind, 'good', name);
    const made = Buffer.from(await page.eval('new TextDecoder().decode(zorvexMaker.pageBytes())'));
    assert.ok(made.equals(native.page), `${name}: the maker's page is zorvex-pack --web's`);
  }
  // A GIF made for the show is used as it is, as the packer uses it.
  const own = join(SOURCE, 'assets', 'picture.gif');
  const native = packNative(own, join(work, 'text.txt'));
  assert.match((await chooseFile(page, own)).text, /picture\.gif: a GIF made for the show, used as it is/);
  const made = Buffer.from(await page.eval('new TextDecoder().decode(zorvexMaker.pageBytes())'));
  assert.ok(made.equals(native.page), 'the show\'s own GIF: the maker\'s page is zorvex-pack --web\'s');
  await page.close();
});

// A JPEG with an EXIF orientation tag put in front of its data.
function withOrientation(jpeg, orientation) {
  const app1 = Buffer.from([0xff, 0xe1, 0, 34, ...Buffer.from('Exif\0\0', 'latin1'), 0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8,
    0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0]);
  return Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]);
}

// The mean difference per channel of two frames over their first rows.
function distance(a, b, rows) {
  let sum = 0;
  for (let i = 0; i < a.width * rows * 3; ++i) sum += Math.abs(a.rgb[i] - b.rgb[i]);
  return sum / (a.width * rows * 3);
}

test('a phone photo stands upright as the packer turns it, and the preview can start at the picture', async () => {
  const plain = join(work, 'camera.jpg');
  const made = run('convert', ['-size', '300x200', 'gradient:navy-orange', '-fill', 'white', '-draw',
    'rectangle 0,0 80,50', '-quality', '95', plain], { cwd: work });
  assert.equal(made.code, 0, made.err);
  const photoPath = join(work, 'camera-turned.jpg');
  writeFileSync(photoPath, withOrientation(readFileSync(plain), 6));
  const native = packNative(photoPath, join(work, 'text.txt'));
  const want = nativeFrames(native.exe, KEYS, [400], native.dir)[400];

  const page = await openMaker(`${server.url}zorvex-maker.html#clock=virtual&keys=${KEYS}`);
  const line = await chooseFile(page, photoPath);
  assert.match(line.text, /camera-turned\.jpg: 200×300 JPEG/, 'upright: 200 wide, 300 high');
  await typeText(page, fixture.text);
  await freshPreview(page);
  await page.eval(`${PREVIEW}.zorvex.runTo(400)`);
  const got = await pagePixels(page, PREVIEW);
  // The browser's JPEG decoder is not the native one: close, not equal.
  const d = distance(got, want, 100);
  assert.ok(d < 6, `the picture above the scroller is the native one within ${d.toFixed(2)} per channel`);
  await page.close();

  const real = await openMaker(`${server.url}zorvex-maker.html`);
  await real.eval('document.getElementById("start-picture").click()');
  await real.until(`zorvexMaker.state.previewShown && ${PREVIEW}.location.hash === "#start=picture"`, 30000);
  const first = await real.eval(`({ frame: ${PREVIEW}.zorvex.frame, width: ${PREVIEW}.zorvex.view().frameWidth })`);
  assert.equal(first.width, 320, 'the first frame shown is the picture\'s mode');
  assert.ok(first.frame > 1, `the DOS screen's frames ran unseen (first frame shown ${first.frame})`);
  await closeClean(real, 'starting at the picture');
});

test('a damaged, cut or oversized link gives one line instead of a show', async () => {
  const page = await openMaker(`${server.url}zorvex-maker.html`);
  const link = await page.eval('zorvexMaker.link()');
  const blocks = Buffer.from(await page.eval('Array.from(zorvexMaker.introBytes())'));
  await page.close();
  const [base, value] = link.split('#intro=');
  const encode = (b) => b.toString('base64url');
  const noGif = Buffer.from(blocks);
  noGif.fill(0, 546, 549);
  const cases = [
    { what: 'a character changed', value: value.slice(0, 900) + (value[900] === 'A' ? 'B' : 'A') + value.slice(901), line: /this link was changed on the way$/ },
    { what: 'a character that is not base64url', value: value.slice(0, 900) + '*' + value.slice(901), line: /this link was changed on the way$/ },
    { what: 'a link from before the check, changed', value: encode(blocks).slice(0, 900) + '*' + encode(blocks).slice(901), line: /damaged \(character 901 is not base64url\)/ },
    { what: 'cut inside the picture', value: encode(blocks.subarray(0, blocks.length - 300)), line: /cut short \(its picture ends before the GIF's trailer\)/ },
    { what: 'cut inside the text block', value: encode(blocks.subarray(0, 75)), line: /cut short \(it ends before the picture\)/ },
    { what: 'no GIF behind the text', value: encode(noGif), line: /damaged \(no GIF picture behind the text\)/ },
    { what: 'bytes behind the trailer', value: encode(Buffer.concat([blocks, Buffer.alloc(3)])), line: /damaged \(3 bytes behind the picture's trailer\)/ },
    { what: 'oversized', value: encode(Buffer.concat([blocks, Buffer.alloc(140000)])), line: /too large \(\d+ bytes, at most 131072\)/ },
  ];
  for (const c of cases) {
    const player = await browser.newPage();
    await player.goto(`${base}#intro=${c.value}`);
    await player.until('window.zorvex && zorvex.state !== "loading"');
    assert.equal(await player.eval('zorvex.state'), 'refused', c.what);
    const line = await player.eval('document.getElementById("end-text").textContent');
    assert.match(line, c.line, c.what);
    assert.equal(line.includes('\n'), false, `${c.what}: one line`);
    assert.equal(await player.eval('zorvex.shown'), 0, `${c.what}: no frame shown`);
    await player.close();
  }
});

test('bad pictures and texts each get their line, and the intro made before stays', async () => {
  const page = await openMaker(`${server.url}zorvex-maker.html`);
  assert.equal((await chooseFile(page, fixture.picture)).kind, 'good');
  const good = await page.eval('Array.from(zorvexMaker.introBytes()).join()');

  const png = readFileSync(fixture.picture);
  const header = (w, h) => {  // a PNG's signature and header, no pixels
    const b = Buffer.from(png.subarray(0, 33));
    b.writeUInt32BE(w, 16);
    b.writeUInt32BE(h, 20);
    return b;
  };
  const pictures = [
    { file: 'notes.png', bytes: Buffer.from('just some words\n'), line: /notes\.png: not a picture this browser can read/ },
    { file: 'empty.jpg', bytes: Buffer.alloc(0), line: /empty\.jpg: the file is empty/ },
    { file: 'cut.png', bytes: png.subarray(0, 200), line: /cut\.png: the PNG is truncated after 200 bytes of the \d+ bytes its chunks announce, in its image data/ },
    { file: 'wide.png', bytes: header(40000, 10), line: /claims 40000x10 pixels, more than the 32768 a picture may have in either direction/ },
    { file: 'huge.png', bytes: header(8000, 8000), line: /claims 8000x8000 pixels \(64\.0 million\), more than the 50 million/ },
  ];
  for (const c of pictures) {
    const path = join(work, c.file);
    writeFileSync(path, c.bytes);
    const line = await chooseFile(page, path);
    assert.equal(line.kind, 'bad', c.file);
    assert.match(line.text, c.line, c.file);
    assert.match(line.text, /The picture before stays\.$/, c.file);
    assert.equal(await page.eval('Array.from(zorvexMaker.introBytes()).join()'), good, `${c.file}: the intro stays`);
  }

  const texts = [
    { text: 'Hello w€rld\nsecond ☺ line', line: /^The text's character "€" \(U\+20AC\) at line 1, column 8 has no code page 437 form\./, marked: ['€'] },
    { text: 'line one\r\nline ✓ two', line: /"✓" \(U\+2713\) at line 2, column 6/, marked: ['✓'] },
    { text: 'x'.repeat(540) + 'ABCDEFG', line: /^The text has 547 characters, 2 more than the 545 the show takes\./, marked: ['FG'] },
    { text: '', line: /^The text is empty: the scroller will show only blanks\.$/, marked: [], ok: true },
    { text: 'y'.repeat(545), line: /^$/, marked: [], ok: true },
  ];
  let intro = good;
  for (const c of texts) {
    const typed = await typeText(page, c.text);
    assert.match(typed.line.text, c.line, JSON.stringify(c.text.slice(0, 20)));
    assert.deepEqual(typed.marked, c.marked, 'what is marked');
    assert.equal(await page.eval('document.getElementById("count").textContent'),
      `${Array.from(c.text.replace(/\r\n/g, '\n')).length} of 545 characters`);
    const now = await page.eval('Array.from(zorvexMaker.introBytes()).join()');
    if (c.ok) assert.notEqual(now, intro, 'a text that fits makes a new intro');
    else assert.equal(now, intro, 'a text that does not fit leaves the intro as it was');
    intro = now;
  }
  await closeClean(page, 'bad inputs');
});

test('a picture dropped on the page or pasted is taken as one chosen', async () => {
  const page = await openMaker(`${server.url}zorvex-maker.html`);
  const before = await page.eval('zorvexMaker.state.pictureGeneration');
  const data = { items: [], files: [fixture.picture], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop'])
    await page.send('Input.dispatchDragEvent', { type, x: 900, y: 150, data });
  await page.until(`zorvexMaker.state.pictureGeneration > ${before}`, 30000);
  assert.match((await page.eval('zorvexMaker.state.lines.picture')).text, /^photo\.png: 800×600 PNG/);
  // A picture on the clipboard (a screenshot, say) pasted anywhere but the text.
  await page.eval(`(async () => {
    const c = document.createElement('canvas');
    c.width = 64, c.height = 48;
    c.getContext('2d').fillRect(8, 8, 20, 20);
    const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
    const clipboard = new DataTransfer();
    clipboard.items.add(new File([blob], 'image.png', { type: 'image/png' }));
    document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: clipboard, bubbles: true }));
  })()`);
  await page.until(`zorvexMaker.state.pictureGeneration > ${before + 1}`, 30000);
  assert.match((await page.eval('zorvexMaker.state.lines.picture')).text, /^image\.png: 64×48 PNG/);
  await closeClean(page, 'dropping and pasting a picture');
});

test('from file:// the maker plays its preview and says why it offers no link', async () => {
  const page = await openMaker(pathToFileURL(MAKER).href);
  assert.match((await page.eval('zorvexMaker.state.lines.link')).text, /needs this maker on a web server/);
  assert.equal(await page.eval('document.getElementById("copy-link").disabled'), true);
  assert.equal(await page.eval('zorvexMaker.link()'), null);
  assert.equal((await chooseFile(page, fixture.picture)).kind, 'good');
  assert.equal(await page.eval('zorvexMaker.state.pictureBy'), 'worker', 'a worker from file:// too');
  await page.until('document.getElementById("preview").src.startsWith("blob:")');
  await closeClean(page, 'working from file://');
});

test('at 390x844 and 844x390 the preview fills its width at 4:3 and every control is in reach', async () => {
  for (const [width, height] of [[390, 844], [844, 390]]) {
    const page = await browser.newPage({ width, height });
    await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 2, mobile: true });
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await page.goto(`${server.url}zorvex-maker.html`);
    await page.until('window.zorvexMaker && zorvexMaker.state.ready', 30000);
    const layout = await page.eval(`(() => {
      const box = (el) => { const r = el.getBoundingClientRect(); return { l: r.left, t: r.top, w: r.width, h: r.height }; };
      const controls = Array.from(document.querySelectorAll('button, label.button, label.check, textarea')).map(box);
      return { preview: box(document.getElementById('preview')), controls, pageWidth: document.documentElement.scrollWidth };
    })()`);
    const p = layout.preview;
    assert.ok(Math.abs(p.w / p.h - 4 / 3) < 0.02, `${width}x${height}: the preview is 4:3 (${p.w}x${p.h})`);
    if (width < height) assert.ok(p.w >= width - 20, `${width}x${height}: the preview fills the width (${p.w})`);
    else assert.ok(p.h >= height * 0.75, `${width}x${height}: the preview takes the height (${p.h})`);
    assert.ok(layout.pageWidth <= width, `${width}x${height}: nothing wider than the screen (${layout.pageWidth})`);
    for (const c of layout.controls) {
      assert.ok(c.l >= 0 && c.l + c.w <= width + 1, `${width}x${height}: a control inside the width`);
      assert.ok(c.h >= 40, `${width}x${height}: a control tall enough to touch (${c.h})`);
    }
    assert.match(await page.eval('document.getElementById("preview-line").innerText'), /^Tap the preview/,
      `${width}x${height}: the note speaks of a tap on a touch screen`);
    // The text box wraps a long line between words, as the overlay of its
    // marks (the same text in the same box) shows.
    await typeText(page, 'Greetings to all who read this scroller on a small screen, ' +
      'from the maker of this intro, with thanks to all friends near and far ▒░▒');
    const wrap = await page.eval(`(() => {
      const walk = document.createTreeWalker(document.getElementById('text-marks'), NodeFilter.SHOW_TEXT);
      const inWords = [];
      let lines = 0, top = null, before = '';
      for (let n; (n = walk.nextNode());) for (let i = 0; i < n.length; ++i) {
        const range = document.createRange();
        range.setStart(n, i);
        range.setEnd(n, i + 1);
        const rect = range.getClientRects()[0];
        if (rect && n.data[i] !== '\\n' && (top === null || rect.top > top + 1)) {
          ++lines;
          if (top !== null && before !== ' ') inWords.push(n.data.slice(Math.max(0, i - 4), i + 4));
          top = rect.top;
        }
        before = n.data[i];
      }
      return { lines, inWords };
    })()`);
    assert.ok(wrap.lines > 1, `${width}x${height}: the line is wrapped (${wrap.lines} lines)`);
    assert.deepEqual(wrap.inWords, [], `${width}x${height}: no word broken`);
    if (width === 390) writeFileSync(join(SHOTS, 'maker-390x844.png'), await page.screenshot());
    await page.close();
  }
});

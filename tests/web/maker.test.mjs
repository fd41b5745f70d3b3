// The maker page in each browser, served from 127.0.0.1: a picture chosen
// through the file field and a typed text make the same intro as
// zorvex-pack makes of the same files (the preview's frames on the virtual
// clock are the native dumps, the downloaded page is byte for byte
// zorvex-pack --web's), the link plays the same frames and a damaged link
// is refused, and every bad input gets its line while the intro made
// before stays.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  SOURCE, NATIVE, WEB, run, tempDir, nativeExe, writePng, serve, nativeFrames, assertSameFrame, closeClean,
} from './support.mjs';
import { inBrowsers } from './browser.mjs';

const MAKER = join(WEB, 'zorvex-maker.html');
const FRAMES = [60, 150, 400];  // the DOS screen, the picture opening, the scroller
const KEYS = '3000:space';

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

// The picture at `path` chosen through the file field; what the maker says of it.
const chooseFile = (page, path) => page.maker.takes(() => page.chooseFile('#picture-file', path));

// `text` typed into the text field in place of its text; what the field
// holds, what the maker says of it and what it marks in it.
async function typeText(page, text) {
  await page.eval('(() => { const t = document.getElementById("text"); t.focus(); t.select(); })()');
  if (text === '') await page.key('Backspace');
  else await page.insertText(text);
  return page.eval('({ value: document.getElementById("text").value, ' +
    'marked: Array.from(document.querySelectorAll("#text-marks mark"), (m) => m.textContent) })')
    .then(async (t) => ({ ...t, line: await page.maker.line('text') }));
}

// The preview of the intro as it is now, started afresh, on the virtual clock.
async function freshPreview(page) {
  await new Promise((r) => setTimeout(r, 400));  // the text's settling time
  await page.maker.restartPreview();
}

async function assertFrames(player, want, what) {
  for (const f of FRAMES) {
    await player.runTo(f);
    assertSameFrame(await player.pixels(), want[f], `${what}, frame ${f}`);
  }
}

inBrowsers('the maker', (browser) => {
  let server, work, fixture;
  before(async () => {
    work = tempDir('maker');
    fixture = {
      picture: join(work, 'photo.png'),
      text: 'Greetings from the maker ☺ ♪ café\nand a second line ▒░▒',
    };
    writePng(fixture.picture, 800, 600, photo(800, 600));
    writeFileSync(join(work, 'text.txt'), fixture.text);
    server = await serve(WEB);
  });
  after(() => server?.close());
  const shots = tempDir(`shots-maker-${browser.name}`);
  const openMaker = (url, options) => browser.maker(url, options);

  test('a chosen picture and a typed text: the preview, the download and the link are zorvex-pack\'s intro', async () => {
    const native = packNative(fixture.picture, join(work, 'text.txt'));
    const want = nativeFrames(native.exe, KEYS, FRAMES, native.dir);
    const downloads = tempDir(`maker-downloads-${browser.name}`);
    const page = await openMaker(`${server.url}zorvex-maker.html#clock=virtual&keys=${KEYS}`, { downloads });

    const picture = await chooseFile(page, fixture.picture);
    assert.equal(picture.kind, 'good', picture.text);
    assert.match(picture.text, /photo\.png: 800×600 PNG, fitted into 320×200 in \d+ colours/);
    assert.equal(await page.maker.pictureBy(), 'worker', 'the page\'s worker made the picture');
    const typed = await typeText(page, fixture.text);
    assert.equal(typed.value, fixture.text);
    assert.deepEqual([typed.line.kind, typed.marked], ['', []]);
    assert.match(await page.eval('document.getElementById("preview-line").innerText'), /^Click the preview/,
      'the note speaks of a click with a mouse');

    await freshPreview(page);
    await assertFrames(page.maker.preview, want, 'the preview');
    await page.screenshot(join(shots, 'maker-1280x960.png'));

    await page.eval('document.getElementById("download").scrollIntoView({ block: "center" })');
    await page.click(...await page.centre('#download'));
    const file = await page.downloaded();
    assert.equal(basename(file), 'zorvex.html');
    const saved = readFileSync(file);
    assert.ok(saved.equals(native.page), `the downloaded page (${saved.length} bytes) is zorvex-pack --web's ` +
      `(${native.page.length} bytes)`);

    const link = await page.maker.link();
    assert.ok(link.startsWith(`${server.url}zorvex.html#intro=`), 'the link goes to the player beside the maker');
    assert.ok(link === await page.eval('document.getElementById("link").value'), 'the link offered');
    const packed = run(join(NATIVE, 'zorvex-pack'), ['--link', `${server.url}zorvex.html`, '--from', native.exe]);
    assert.equal(packed.code, 0, packed.err);
    assert.ok(packed.out === link + '\n', `zorvex-pack --link prints the same link (${packed.out.length - 1} and ` +
      `${link.length} characters)`);
    const player = await browser.player(`${link}&clock=virtual&keys=${KEYS}`);
    await player.z.untilState('running');
    await assertFrames(player.z, want, 'the link');
    // A link as zorvex-pack --link printed it before links had a check.
    const before = `${link.split('#intro=')[0]}#intro=${Buffer.from(await page.eval('Array.from(zorvexMaker.introBytes())')).toString('base64url')}`;
    const old = await browser.player(`${before}&clock=virtual&keys=${KEYS}`);
    await old.z.untilState('running');
    await assertFrames(old.z, want, 'a link from before the check');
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
    await player.z.untilStarts(2, 'running');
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
    // Bands and a diagonal ramp: many colours.
    bands: [480, 360, (x, y) => [(x * 255 / 480) | 0, ((x + y) * 200 / 840) | 0, (y * 7) & 255]],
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
      const made = await page.maker.page();
      assert.ok(made.equals(native.page), `${name}: the maker's page is zorvex-pack --web's`);
    }
    // A GIF made for the show is used as it is, as the packer uses it.
    const own = join(SOURCE, 'assets', 'picture.gif');
    const native = packNative(own, join(work, 'text.txt'));
    assert.match((await chooseFile(page, own)).text, /picture\.gif: a GIF made for the show, used as it is/);
    const made = await page.maker.page();
    assert.ok(made.equals(native.page), 'the show\'s own GIF: the maker\'s page is zorvex-pack --web\'s');
    await closeClean(page, 'making pages of pictures of every kind');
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
    await page.maker.preview.runTo(400);
    const got = await page.maker.preview.pixels();
    // The browser's JPEG decoder is not the native one: close, not equal.
    const d = distance(got, want, 100);
    assert.ok(d < 6, `the picture above the scroller is the native one within ${d.toFixed(2)} per channel`);
    await closeClean(page, 'taking a turned photo');

    const real = await openMaker(`${server.url}zorvex-maker.html`);
    await real.eval('document.getElementById("start-picture").click()');
    await real.maker.untilPreviewShown();
    await real.until('document.getElementById("preview").contentWindow.location.hash === "#start=picture"');
    const first = { frame: await real.maker.preview.frame(), width: (await real.maker.preview.view()).frameWidth };
    assert.equal(first.width, 320, 'the first frame shown is the picture\'s mode');
    assert.ok(first.frame > 1, `the DOS screen's frames ran unseen (first frame shown ${first.frame})`);
    await closeClean(real, 'starting at the picture');
  });

  test('a damaged, cut or oversized link gives one line instead of a show', async () => {
    const page = await openMaker(`${server.url}zorvex-maker.html`);
    const link = await page.maker.link();
    const blocks = Buffer.from(await page.eval('Array.from(zorvexMaker.introBytes())'));
    await closeClean(page, 'offering a link');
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
      const player = await browser.player(`${base}#intro=${c.value}`);
      assert.equal(await player.z.state(), 'refused', c.what);
      const line = await player.eval('document.getElementById("end-detail").textContent');
      assert.match(line, c.line, c.what);
      assert.equal(line.includes('\n'), false, `${c.what}: one line`);
      assert.equal(await player.z.shown(), 0, `${c.what}: no frame shown`);
      await closeClean(player, `refusing a link ${c.what}`);
    }
  });

  test('bad pictures and texts each get their line, and the intro made before stays', async () => {
    const page = await openMaker(`${server.url}zorvex-maker.html`);
    assert.equal((await chooseFile(page, fixture.picture)).kind, 'good');
    const good = await page.maker.intro();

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
      assert.equal(await page.maker.intro(), good, `${c.file}: the intro stays`);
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
      const now = await page.maker.intro();
      if (c.ok) assert.notEqual(now, intro, 'a text that fits makes a new intro');
      else assert.equal(now, intro, 'a text that does not fit leaves the intro as it was');
      intro = now;
    }
    await closeClean(page, 'bad inputs');
  });

  test('a picture dropped on the page is taken as one chosen', async () => {
    const page = await openMaker(`${server.url}zorvex-maker.html`);
    const dropped = await page.maker.takes(() => page.dropFile(900, 150, fixture.picture));
    assert.match(dropped.text, /^photo\.png: 800×600 PNG/);
    await closeClean(page, 'dropping a picture');
  });

  test('a picture on the clipboard (a screenshot, say) pasted anywhere but the text is taken as one chosen', {
    skip: browser.cannot({ firefox: 'a paste event made by a script carries no file, and WebDriver BiDi cannot put ' +
      'a picture on the clipboard' }),
  }, async () => {
    const page = await openMaker(`${server.url}zorvex-maker.html`);
    const pasted = await page.maker.takes(() => page.eval(`(async () => {
      const c = document.createElement('canvas');
      c.width = 64, c.height = 48;
      c.getContext('2d').fillRect(8, 8, 20, 20);
      const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
      const clipboard = new DataTransfer();
      clipboard.items.add(new File([blob], 'image.png', { type: 'image/png' }));
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: clipboard, bubbles: true }));
    })()`));
    assert.match(pasted.text, /^image\.png: 64×48 PNG/);
    await closeClean(page, 'pasting a picture');
  });

  test('from file:// the maker plays its preview and says why it offers no link', async () => {
    const page = await openMaker(pathToFileURL(MAKER).href);
    assert.match((await page.maker.line('link')).text, /needs this maker on a web server/);
    assert.equal(await page.eval('document.getElementById("copy-link").disabled'), true);
    assert.equal(await page.maker.link(), null);
    assert.equal((await chooseFile(page, fixture.picture)).kind, 'good');
    assert.equal(await page.maker.pictureBy(), 'worker', 'a worker from file:// too');
    await page.until('document.getElementById("preview").src.startsWith("blob:")');
    await closeClean(page, 'working from file://');
  });

  test('at 390x844 and 844x390 the preview fills its width at 4:3 and every control is in reach', async () => {
    for (const [width, height] of [[390, 844], [844, 390]]) {
      const page = await openMaker(`${server.url}zorvex-maker.html`, { width, height, ratio: 2, touch: true });
      const layout = await page.eval(`(() => {
        const box = (el) => { const r = el.getBoundingClientRect(); return { l: r.left, t: r.top, w: r.width, h: r.height }; };
        // The controls shown (a hidden one takes no room: the short link's
        // before there is one, "Take a photo" without a camera).
        const controls = Array.from(document.querySelectorAll('button, label.button, label.check, textarea'))
          .filter((el) => el.getClientRects().length > 0).map(box);
        return { preview: box(document.getElementById('preview')), controls, pageWidth: document.documentElement.scrollWidth,
          inside: document.documentElement.clientWidth };
      })()`);
      const p = layout.preview;
      assert.ok(Math.abs(p.w / p.h - 4 / 3) < 0.02, `${width}x${height}: the preview is 4:3 (${p.w}x${p.h})`);
      // The width inside a scroll bar: Firefox has no phone to stand for, so its
      // scroll bars take room as a desktop's do.
      if (width < height) assert.ok(p.w >= layout.inside - 20, `${width}x${height}: the preview fills the width (${p.w} of ${layout.inside})`);
      else assert.ok(p.h >= height * 0.75, `${width}x${height}: the preview takes the height (${p.h})`);
      if (browser.chromium) assert.equal(layout.inside, width, 'a phone\'s scroll bars take no room');
      assert.ok(layout.pageWidth <= width, `${width}x${height}: nothing wider than the screen (${layout.pageWidth})`);
      for (const c of layout.controls) {
        assert.ok(c.l >= 0 && c.l + c.w <= width + 1, `${width}x${height}: a control inside the width`);
        assert.ok(c.h >= 40, `${width}x${height}: a control tall enough to touch (${c.h})`);
      }
      // (Firefox cannot stand for a touch screen over WebDriver BiDi: its
      // pointer stays fine, and the note speaks of a click.)
      if (!browser.firefox)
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
      if (width === 390) await page.screenshot(join(shots, 'maker-390x844.png'));
      await closeClean(page, `laying out the maker at ${width}x${height}`);
    }
  });
}, { width: 1280, height: 960 });

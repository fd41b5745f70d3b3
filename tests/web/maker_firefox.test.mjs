// The maker in Debian's firefox-esr over WebDriver BiDi, served from
// 127.0.0.1: it starts, takes a picture (handed to it as a file, as the
// file field would) and a text, plays the preview, and the page it makes
// is byte for byte zorvex-pack --web's of the same picture and text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Firefox } from './bidi.mjs';
import { NATIVE, WEB, run, tempDir, nativeExe, writePng, serve, closeClean } from './support.mjs';

let browser, server, work;

before(async () => {
  work = tempDir('maker-firefox');
  // Bands and a diagonal ramp: many colours, no profile, opaque.
  const width = 480, height = 360, rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      rgb.set([(x * 255 / width) | 0, ((x + y) * 200 / (width + height)) | 0, (y * 7) & 255], (y * width + x) * 3);
  writePng(join(work, 'bands.png'), width, height, rgb);
  browser = await Firefox.launch({ width: 1280, height: 960 });
  server = await serve(WEB);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test('in Firefox the maker makes zorvex-pack\'s page of a picture and a text, and plays it', async () => {
  const text = 'Firefox says hello ☺';
  writeFileSync(join(work, 'text.txt'), text);
  const out = join(tempDir('maker-firefox-native'), 'zorvex.html');
  const r = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(work, 'bands.png'), '--text', join(work, 'text.txt'),
    '--from', nativeExe(), '--web', out, '--template', join(WEB, 'zorvex-page.html')]);
  assert.equal(r.code, 0, r.err);

  const page = await browser.newPage({ width: 1280, height: 960 });
  await page.goto(`${server.url}zorvex-maker.html`);
  await page.until('window.zorvexMaker && zorvexMaker.state.ready', 30000);
  const png = readFileSync(join(work, 'bands.png')).toString('base64');
  await page.eval(`(async () => {
    const blob = new Blob([Uint8Array.from(atob('${png}'), (c) => c.charCodeAt(0))], { type: 'image/png' });
    const t = document.getElementById('text');
    t.value = ${JSON.stringify(text)};
    t.dispatchEvent(new Event('input'));
    await zorvexMaker.takePicture(new File([blob], 'bands.png', { type: 'image/png' }));
  })()`);
  const line = await page.eval('zorvexMaker.state.lines.picture');
  assert.equal(line.kind, 'good', line.text);
  assert.equal(await page.eval('zorvexMaker.state.pictureBy'), 'worker', 'the page\'s worker made the picture');
  await page.until('zorvexMaker.state.previewShown', 30000);
  const made = Buffer.from(await page.eval('new TextDecoder().decode(zorvexMaker.pageBytes())'));
  assert.ok(made.equals(readFileSync(out)), `the page (${made.length} bytes) is zorvex-pack --web's`);
  await closeClean(page, 'making an intro in Firefox');
});

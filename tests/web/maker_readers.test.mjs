// The maker reads PNG and JPEG with zorvex-pack's own readers, compiled into
// its WebAssembly: for a table of pictures of our own (bit depths, colour
// types, transparency, colour chunks, interlace, CMYK, progressive scans, an
// EXIF orientation, and pictures cut short or damaged), in each browser, the
// page the maker makes is zorvex-pack --web's byte for byte, and a picture
// the packer refuses is refused in the packer's words. The same holds where
// the page has no worker and reads in the page itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { NATIVE, WEB, run, tempDir, nativeExe, serve, closeClean } from './support.mjs';
import { inBrowsers } from './browser.mjs';

const TEXT = 'Read as the packer reads it';
let work;

// ---- Pictures of our own ----------------------------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc = (buf) => { let c = ~0; for (const v of buf) c = crcTable[(c ^ v) & 255] ^ (c >>> 8); return ~c >>> 0; };
function chunk(kind, data) {
  const body = Buffer.concat([Buffer.from(kind, 'latin1'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length);
  body.copy(out, 4);
  out.writeUInt32BE(crc(body), body.length + 4);
  return out;
}
const u32 = (...values) => { const b = Buffer.alloc(4 * values.length); values.forEach((v, i) => b.writeUInt32BE(v, 4 * i)); return b; };

// A PNG of `type` (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA) at
// 8 or 16 bits: `sample(x, y)` gives the samples of a pixel (0..255 or
// 0..65535), `chunks` go between IHDR and IDAT, `adam7` interlaces it.
function png({ width, height, type, depth = 8, sample, chunks = [], adam7 = false, end = true }) {
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type], bytes = depth / 8;
  const passes = adam7
    ? [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]]
    : [[0, 0, 1, 1]];
  const rows = [];
  for (const [x0, y0, dx, dy] of passes) {
    for (let y = y0; y < height; y += dy) {
      const row = [0];  // no filter
      for (let x = x0; x < width; x += dx)
        for (const v of sample(x, y).slice(0, channels)) row.push(...(bytes === 2 ? [v >> 8, v & 255] : [v]));
      if (row.length > 1) rows.push(Buffer.from(row));
    }
  }
  const ihdr = Buffer.concat([u32(width, height), Buffer.from([depth, type, 0, 0, adam7 ? 1 : 0])]);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    ...chunks.map(([kind, data]) => chunk(kind, data)), chunk('IDAT', deflateSync(Buffer.concat(rows))),
    end ? chunk('IEND', Buffer.alloc(0)) : Buffer.alloc(0)]);
}

// Smooth light and fine detail, so that any other decoding shows.
const wave = (x, y, k) => 0.5 + 0.5 * Math.sin(x * 0.07 * k + y * 0.05 + k) * Math.cos(y * 0.09 - x * 0.02 * k);
const rgb16 = (x, y) => [0, 1, 2].map((k) => Math.round(65535 * wave(x, y, k + 1)));
const rgb8 = (x, y) => rgb16(x, y).map((v) => v >> 8);

// A JPEG by ImageMagick of our own RGB picture.
function jpeg(name, args, width = 200, height = 150) {
  const source = join(work, `${name}.source.png`);
  writeFileSync(source, png({ width, height, type: 2, sample: rgb8 }));
  const out = join(work, name);
  const r = run('convert', [source, ...args, out], { cwd: work });
  assert.equal(r.code, 0, `convert: ${r.err}`);
  return readFileSync(out);
}

// A JPEG with an EXIF orientation tag put in front of its data.
function withOrientation(file, orientation) {
  const app1 = Buffer.from([0xff, 0xe1, 0, 34, ...Buffer.from('Exif\0\0', 'latin1'), 0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8,
    0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0]);
  return Buffer.concat([file.subarray(0, 2), app1, file.subarray(2)]);
}

// Where a JPEG's first scan's data begin (behind its SOS marker).
function scanData(file) {
  for (let i = 2; i + 4 < file.length;) {
    const length = file.readUInt16BE(i + 2);
    if (file[i + 1] === 0xda) return i + 2 + length;
    i += 2 + length;
  }
  throw new Error('no scan');
}

function table() {
  const plain = jpeg('plain.jpg', ['-quality', '90']);
  const cutAt = scanData(plain) + Math.floor((plain.length - scanData(plain)) / 2);
  const rgbPng = png({ width: 180, height: 120, type: 2, sample: rgb8 });
  const badCrc = Buffer.from(rgbPng);
  const idat = badCrc.indexOf('IDAT', 0, 'latin1');
  badCrc[idat + 4 + badCrc.readUInt32BE(idat - 4)] ^= 0xff;  // the first byte of its check
  const palette = Buffer.from(Array.from({ length: 16 * 3 }, (_, i) => (i * 53 + (i % 3) * 90) & 255));
  return {
    // Colour chunks that a browser applies and the packer does not.
    'rgb16-gama-chrm.png': png({ width: 200, height: 150, type: 2, depth: 16, sample: rgb16, chunks: [
      ['gAMA', u32(100000)], ['cHRM', u32(31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)]] }),
    'rgba.png': png({ width: 160, height: 120, type: 6,
      sample: (x, y) => [...rgb8(x, y), Math.round(255 * wave(y, x, 3))] }),
    'grey-alpha16-adam7.png': png({ width: 97, height: 61, type: 4, depth: 16, adam7: true,
      sample: (x, y) => [rgb16(x, y)[0], Math.round(65535 * wave(x, y, 5))] }),
    'palette-trns.png': png({ width: 150, height: 100, type: 3, sample: (x, y) => [(x >> 3 ^ y >> 3) & 15],
      chunks: [['PLTE', palette], ['tRNS', Buffer.from([0, 80, 160, 255, 30])]] }),
    'grey.png': png({ width: 120, height: 90, type: 0, sample: (x, y) => [rgb8(x, y)[1]] }),
    'no-iend.png': png({ width: 120, height: 90, type: 2, sample: rgb8, end: false }),
    'cut.png': rgbPng.subarray(0, idat + 200),
    'crc.png': badCrc,
    'plain.jpg': plain,
    'odd-420.jpg': jpeg('odd-420.jpg', ['-sampling-factor', '2x2', '-quality', '85'], 201, 151),
    'progressive.jpg': jpeg('progressive.jpg', ['-interlace', 'JPEG', '-quality', '90']),
    'grey.jpg': jpeg('grey.jpg', ['-colorspace', 'Gray', '-quality', '90']),
    'cmyk.jpg': jpeg('cmyk.jpg', ['-colorspace', 'CMYK', '-quality', '90']),
    'oriented-6.jpg': withOrientation(jpeg('landscape.jpg', ['-quality', '90'], 200, 120), 6),
    // Cut short inside its scan, with an end marker put behind: a browser
    // shows grey where the data stop.
    'cut-ffd9.jpg': Buffer.concat([plain.subarray(0, cutAt), Buffer.from([0xff, 0xd9])]),
    'cut.jpg': plain.subarray(0, cutAt),
  };
}

// The table written into a folder of its own, and what zorvex-pack --web
// made of each picture: { name, path, packer: { page } or { reason } }.
// Made once, for every browser the file runs in.
let table_;
const packed = () => (table_ ??= packTable());
function packTable() {
  work = tempDir('maker-readers');
  const textFile = join(work, 'text.txt');
  writeFileSync(textFile, TEXT);
  const pictures = [];
  for (const [name, bytes] of Object.entries(table())) {
    const path = join(work, name);
    writeFileSync(path, bytes);
    const out = join(work, `${name}.html`);
    const r = run(join(NATIVE, 'zorvex-pack'), ['--picture', path, '--text', textFile, '--from', nativeExe(),
      '--web', out, '--template', join(WEB, 'zorvex-page.html')]);
    const refused = r.err.startsWith(`zorvex-pack: ${path}: `) ? r.err.slice(`zorvex-pack: ${path}: `.length).trim() : null;
    assert.ok(r.code === 0 || (r.code === 1 && refused), `${name}: zorvex-pack: ${r.err}`);
    pictures.push({ name, path, packer: r.code === 0 ? { page: readFileSync(out) } : { reason: refused } });
  }
  // The table means something only if it holds both kinds.
  const refusedNames = pictures.filter((p) => p.packer.reason).map((p) => p.name).sort();
  assert.deepEqual(refusedNames, ['crc.png', 'cut-ffd9.jpg', 'cut.jpg', 'cut.png']);
  return pictures;
}

// A PNG of one grey, small as a file and 144 MB as RGBA.
const hugeGrey = () => png({ width: 6000, height: 6000, type: 0, sample: () => [128] });

inBrowsers('the maker\'s PNG and JPEG readers', (browser) => {
  let server, pictures;
  before(async () => {
    pictures = packed();
    server = await serve(WEB);
  });
  after(() => server?.close());

  // Each picture chosen through the file field, and what came of it beside
  // what the packer made of it.
  async function checkAll(page, { worker = true } = {}, which = pictures) {
    await page.eval(`(() => { const t = document.getElementById('text'); t.value = ${JSON.stringify(TEXT)};
      t.dispatchEvent(new Event('input')); return true; })()`);
    for (const { name, path, packer } of which) {
      const line = await page.maker.takes(() => page.chooseFile('#picture-file', path));
      if (packer.page) {
        assert.equal(line.kind, 'good', `${name}: ${line.text}`);
        assert.equal(await page.maker.pictureBy(), worker ? 'worker' : 'page', name);
        const made = await page.maker.page();
        assert.ok(made.equals(packer.page), `${name}: the maker's page (${made.length} bytes) is zorvex-pack ` +
          `--web's (${packer.page.length} bytes)`);
      } else {
        assert.deepEqual(line, { text: `${name}: ${packer.reason}. The picture before stays.`, kind: 'bad' },
          `${name}: refused in the packer's words`);
      }
    }
  }

  test('every PNG and JPEG gives zorvex-pack\'s page or its refusal', async () => {
    const page = await browser.maker(`${server.url}zorvex-maker.html`);
    await checkAll(page);
    await closeClean(page, 'reading the pictures');
  });

  test('without a worker the page reads them itself, alike', async () => {
    const page = await browser.maker(`${server.url}zorvex-maker.html`);
    // The worker is started on the first picture: from now on none can be.
    await page.eval('(window.Worker = undefined, true)');
    await checkAll(page, { worker: false },
      pictures.filter((p) => ['rgba.png', 'cmyk.jpg', 'cut-ffd9.jpg', 'oriented-6.jpg', 'cut.png'].includes(p.name)));
    await closeClean(page, 'reading the pictures without a worker');
  });

  test('a reader with no room left for the pixels ends the call, and the module reads on', async () => {
    const page = await browser.maker(`${server.url}zorvex-maker.html`);
    const small = readFileSync(pictures.find((p) => p.name === 'rgba.png').path).toString('base64');
    // An instance of the maker's module of its own (its WebAssembly
    // unpacked as the page unpacks it), its 1 GB taken but for 64 MB: room
    // for the file and the reader, none for the pixels.
    const outcome = await page.eval(`(async () => {
      const instantiateWasm = (imports, done) => {
        const bytes = Uint8Array.from(atob(zorvexMakerWasm), (c) => c.charCodeAt(0));
        const wasm = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
        WebAssembly.instantiateStreaming(new Response(wasm, { headers: { 'Content-Type': 'application/wasm' } }), imports)
          .then((r) => done(r.instance, r.module));
        return {};
      };
      const M = await ZorvexMakerModule({ instantiateWasm }), taken = [];
      for (let p; (p = M._zorvex_maker_alloc(64 << 20));) taken.push(p);
      M._zorvex_maker_free(taken.pop());
      const read = (b64) => {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), p = M._zorvex_maker_alloc(bytes.length);
        M.HEAPU8.set(bytes, p);
        try {
          return 'colours ' + M._zorvex_maker_read_picture(p, bytes.length, 0, 1, 0.5, 0.5) + ' ' +
            M.UTF8ToString(M._zorvex_maker_read_error());
        } catch (e) {
          return typeof e === 'number' ? 'no room' : 'trap: ' + e;
        } finally {
          M._zorvex_maker_free(p);
        }
      };
      const huge = read('${hugeGrey().toString('base64')}');
      for (const p of taken) M._zorvex_maker_free(p);
      return { huge, after: read('${small}') };
    })()`);
    // The reader's std::bad_alloc reaches the caller (as the exception's
    // address), rather than the reading going on where no pixels are.
    assert.equal(outcome.huge, 'no room');
    assert.match(outcome.after, /^colours \d+ $/, 'a picture read after it');
    await closeClean(page, 'running out of room');
  });
}, { width: 1280, height: 960 });

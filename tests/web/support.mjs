// What the web tests share: the build folders, the native and the node-run
// headless builds, PNG files (the native frame dumps) as RGB, a static
// server on 127.0.0.1.
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, extname } from 'node:path';
import assert from 'node:assert/strict';
import { inflateSync, deflateSync } from 'node:zlib';

export const SOURCE = resolve(new URL('../..', import.meta.url).pathname);
export const NATIVE = resolve(process.env.ZORVEX_BUILD || join(SOURCE, 'build'));
export const WEB = resolve(process.env.ZORVEX_WEB_BUILD || join(SOURCE, 'build-web'));

// A temporary folder of the test file's own, removed when its process ends
// (kept with ZORVEX_KEEP_TEMP=1, to look at after a failure).
const madeDirs = [];
process.on('exit', () => {
  if (process.env.ZORVEX_KEEP_TEMP === '1') return;
  for (const dir of madeDirs) rmSync(dir, { recursive: true, force: true });
});
export function tempDir(name) {
  const dir = mkdtempSync(join(tmpdir(), `zorvex-${name}-`));
  madeDirs.push(dir);
  return dir;
}

// Runs a program; returns its exit code, standard output and error.
export function run(program, args, { cwd = NATIVE, timeout = 120000 } = {}) {
  const r = spawnSync(program, args, { cwd, timeout, encoding: 'utf8', maxBuffer: 64 << 20 });
  if (r.error) throw new Error(`${program}: ${r.error.message}`);
  return { code: r.status, out: r.stdout, err: r.stderr };
}

export const nativeExe = () => join(NATIVE, 'zorvex.exe');
export const nodeHeadless = () => join(WEB, 'zorvex-headless.js');

// A PNG of ours (8-bit indexed or RGB, rows without filters) as RGB.
export function readPng(path) {
  const b = readFileSync(path);
  let at = 8, width = 0, height = 0, type = 0, palette = null;
  const idat = [];
  while (at < b.length) {
    const len = b.readUInt32BE(at), kind = b.toString('latin1', at + 4, at + 8), data = b.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') { width = data.readUInt32BE(0); height = data.readUInt32BE(4); type = data[9]; }
    else if (kind === 'PLTE') palette = data;
    else if (kind === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const bpp = type === 3 ? 1 : 3, row = width * bpp;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    if (raw[y * (row + 1)] !== 0) throw new Error(`${path}: a row with a filter`);
    const line = raw.subarray(y * (row + 1) + 1, (y + 1) * (row + 1));
    for (let x = 0; x < width; ++x) {
      const o = (y * width + x) * 3;
      if (type === 3) palette.copy(rgb, o, line[x] * 3, line[x] * 3 + 3);
      else line.copy(rgb, o, x * 3, x * 3 + 3);
    }
  }
  return { width, height, rgb };
}

// An RGB picture as a PNG file (for pictures of the tests' own).
export function writePng(path, width, height, rgb) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => { let c = ~0; for (const v of buf) c = crcTable[(c ^ v) & 255] ^ (c >>> 8); return ~c >>> 0; };
  const chunk = (kind, data) => {
    const head = Buffer.alloc(8); head.writeUInt32BE(data.length); head.write(kind, 4, 'latin1');
    const tail = Buffer.alloc(4); tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width); ihdr.writeUInt32BE(height, 4); ihdr[8] = 8; ihdr[9] = 2;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) Buffer.from(rgb.subarray(y * width * 3, (y + 1) * width * 3)).copy(raw, y * (width * 3 + 1) + 1);
  writeFileSync(path, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}

// A static server for `dir` on 127.0.0.1 (a free port), no special headers.
export async function serve(dir) {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.png': 'image/png' };
  const server = createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    if (name.includes('..')) { res.writeHead(403).end(); return; }
    if (name === 'favicon.ico') { res.writeHead(204).end(); return; }
    try {
      const body = readFileSync(join(dir, name));
      res.writeHead(200, { 'Content-Type': types[extname(name)] || 'application/octet-stream' }).end(body);
    } catch { res.writeHead(404).end(); }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

// Native frame dumps of a headless run of `exe` (in its own folder).
export function nativeFrames(exe, keys, frames, cwd = NATIVE) {
  const dir = tempDir('native');
  const r = run(exe, ['--headless', '--keys', keys, '--frames', frames.join(','), '--dump-frames', dir], { cwd });
  assert.equal(r.code, 0, r.err);
  return Object.fromEntries(frames.map((f) => [f, readPng(join(dir, `frame-${String(f).padStart(6, '0')}.png`))]));
}

// The frame a page's zorvex interface shows (`at`: the expression that
// reaches it, e.g. a frame's window), as RGB.
export async function pagePixels(page, at = 'window') {
  const p = await page.eval(`${at}.zorvex.pixels()`);
  return { width: p.width, height: p.height, rgb: Buffer.from(p.rgb, 'base64') };
}

export function assertSameFrame(got, want, what) {
  assert.deepEqual([got.width, got.height], [want.width, want.height], `${what}: size`);
  if (!got.rgb.equals(want.rgb)) {
    let differ = 0;
    for (let i = 0; i < got.rgb.length; i += 3) if (got.rgb.compare(want.rgb, i, i + 3, i, i + 3) !== 0) ++differ;
    assert.fail(`${what}: ${differ} of ${got.width * got.height} pixels differ from the native frame`);
  }
}

// Closes a page of either driver, and fails if it said anything on its
// console (or threw) while `what` happened.
export async function closeClean(page, what) {
  const messages = page.console.slice();
  await page.close();
  assert.deepEqual(messages, [], `no console message while ${what}`);
}

// Debian's chromium for a test file; where it cannot start, one line says
// what could not be tested.
export async function launchChromium(what = 'the page') {
  const { Browser } = await import('./cdp.mjs');
  try {
    return await Browser.launch();
  } catch (e) {
    throw new Error(`chromium cannot start here, so ${what} cannot be tested: ${e.message}`);
  }
}

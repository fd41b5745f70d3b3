// What the web tests share: the build folders, the native and the node-run
// headless builds, PNG files (the native frame dumps) as RGB, a static
// server on 127.0.0.1, a frame compared with a native one.
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, extname } from 'node:path';
import assert from 'node:assert/strict';
import { PNG } from 'pngjs';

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
  if (r.error) throw new Error(`${program} ${args.join(' ').slice(0, 300)}: ${r.error.message} (a limit of ${timeout / 1000} s)`);
  return { code: r.status, out: r.stdout, err: r.stderr };
}

export const nativeExe = () => join(NATIVE, 'zorvex.exe');
export const nodeHeadless = () => join(WEB, 'zorvex-headless.js');

// A PNG file (a native frame dump, say) as RGB.
export function readPng(path) {
  const { width, height, data } = PNG.sync.read(readFileSync(path));
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, o = 0; i < data.length; i += 4, o += 3) data.copy(rgb, o, i, i + 3);
  return { width, height, rgb };
}

// An RGB picture as a PNG file (for pictures of the tests' own).
export function writePng(path, width, height, rgb) {
  const png = new PNG({ width, height });
  for (let i = 0, o = 0; i < rgb.length; i += 3, o += 4) {
    png.data[o] = rgb[i];
    png.data[o + 1] = rgb[i + 1];
    png.data[o + 2] = rgb[i + 2];
    png.data[o + 3] = 255;
  }
  writeFileSync(path, PNG.sync.write(png, { colorType: 2 }));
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
  // Closing ends the connections a browser keeps open too, rather than
  // waiting for it to let go of them.
  const close = () => new Promise((r) => { server.close(r); server.closeAllConnections(); });
  return { url: `http://127.0.0.1:${server.address().port}/`, close };
}

// Native frame dumps of a headless run of `exe` (in its own folder).
export function nativeFrames(exe, keys, frames, cwd = NATIVE) {
  const dir = tempDir('native');
  const r = run(exe, ['--headless', '--keys', keys, '--frames', frames.join(','), '--dump-frames', dir], { cwd });
  assert.equal(r.code, 0, r.err);
  return Object.fromEntries(frames.map((f) => [f, readPng(join(dir, `frame-${String(f).padStart(6, '0')}.png`))]));
}

export function assertSameFrame(got, want, what) {
  assert.deepEqual([got.width, got.height], [want.width, want.height], `${what}: size`);
  if (!got.rgb.equals(want.rgb)) {
    let differ = 0;
    for (let i = 0; i < got.rgb.length; i += 3) if (got.rgb.compare(want.rgb, i, i + 3, i, i + 3) !== 0) ++differ;
    assert.fail(`${what}: ${differ} of ${got.width * got.height} pixels differ from the native frame`);
  }
}

// Closes a tab, and fails if it said anything on its console (or threw)
// while `what` happened.
export async function closeClean(page, what) {
  const messages = page.console.slice();
  await page.close();
  assert.deepEqual(messages, [], `no console message while ${what}`);
}

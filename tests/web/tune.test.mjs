// The tune sounds the same in the native build (Debian's libxmp) and the
// WebAssembly one (libxmp's core player from the same Debian source): the
// whole show's audio, hashed, for a table of modules and of shows, and the
// same refusal for a module neither plays.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { NATIVE, SOURCE, run, tempDir, nativeExe, nodeHeadless } from './support.mjs';

const tunes = join(SOURCE, 'assets', 'tunes');

// Our Protracker tune with every cell's effect replaced by one drawn from
// all of the format's effects (slides, vibrato, tremolo, offsets, retrig,
// cuts, delays, loops, jumps, speed and tempo), so that the players' pitch
// and flow arithmetic is set beside each other far beyond our own tunes.
function everyEffect(seed) {
  const mod = Buffer.from(readFileSync(join(tunes, 'evening-grid.mod')));
  const effects = [0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xc, 0xe, 0xf, 0xb, 0xd];
  let state = seed >>> 0;
  const next = () => (state = (Math.imul(state, 1664525) + 1013904223) >>> 0) >>> 24;
  const patterns = 3;
  for (let cell = 0; cell < patterns * 64 * 4; ++cell) {
    const at = 1084 + cell * 4;
    if (next() < 96) continue;
    let fx = effects[next() % (seed % 2 ? 14 : 16)];  // odd seeds: no jumps or breaks
    let param = next();
    if (fx === 0xb) param %= 5;
    if (fx === 0xd) param = (param % 4) * 16;
    if (fx === 0xf && param === 0) param = 1;
    mod[at + 2] = (mod[at + 2] & 0xf0) | fx;
    mod[at + 3] = param;
  }
  return mod;
}

// An Impulse Tracker module of our own making, in sample mode: an 8-bit
// square and a 16-bit saw, one pattern of four channels with a note every
// fourth row and every cell given an effect drawn from A to Z (its
// resonant filter, Z, goes through the player's floating point).
function impulseModule(seed) {
  let state = seed >>> 0;
  const next = () => (state = (Math.imul(state, 1664525) + 1013904223) >>> 0) >>> 24;
  const channels = 4, rows = 64;
  const packed = [];
  for (let row = 0; row < rows; ++row) {
    for (let ch = 0; ch < channels; ++ch) {
      const note = row % 4 === ch % 4;
      let fx = 1 + next() % 26, param = next();
      if (fx === 2 || fx === 3) fx = 4;  // no jumps or breaks: one pattern, one pass
      if (fx === 1 && param === 0) param = 3;
      if (fx === 20 && param < 0x20) param = 0x20 + param;
      packed.push(0x80 | (ch + 1), note ? 0x0b : 0x08);
      if (note) packed.push(36 + next() % 36, 1 + (ch & 1));
      packed.push(fx, param);
    }
    packed.push(0);
  }
  const square = Buffer.alloc(64);
  for (let i = 0; i < 64; ++i) square[i] = i < 32 ? 0x50 : 0xb0;
  const saw = Buffer.alloc(256);
  for (let i = 0; i < 128; ++i) saw.writeInt16LE(-20000 + Math.floor(40000 * i / 128), 2 * i);
  const samples = [[square, 0x01 | 0x10, 64], [saw, 0x01 | 0x02 | 0x10, 128]];
  const header = Buffer.alloc(0xc0);
  header.write('IMPM', 0);
  header.write('zorvex effects', 4);
  header.writeUInt16LE(2, 0x20);  // orders: the pattern and the end
  header.writeUInt16LE(0, 0x22);
  header.writeUInt16LE(samples.length, 0x24);
  header.writeUInt16LE(1, 0x26);
  header.writeUInt16LE(0x0214, 0x28);
  header.writeUInt16LE(0x0214, 0x2a);
  header.writeUInt16LE(0x01 | 0x08, 0x2c);  // stereo, linear slides
  header[0x30] = 128; header[0x31] = 48; header[0x32] = 6; header[0x33] = 125; header[0x34] = 128;
  for (let c = 0; c < 64; ++c) { header[0x40 + c] = c < channels ? (c % 2 ? 48 : 16) : 0xa0; header[0x80 + c] = 64; }
  const orders = Buffer.from([0, 255]);
  const pointers = Buffer.alloc(4 * (samples.length + 1));
  const sampleHeaders = samples.map(() => Buffer.alloc(80));
  const pattern = Buffer.concat([Buffer.alloc(8), Buffer.from(packed)]);
  pattern.writeUInt16LE(packed.length, 0);
  pattern.writeUInt16LE(rows, 2);
  let at = header.length + orders.length + pointers.length;
  sampleHeaders.forEach((h, i) => { pointers.writeUInt32LE(at, 4 * i); at += 80; });
  pointers.writeUInt32LE(at, 4 * samples.length);
  at += pattern.length;
  samples.forEach(([data, flags, volume], i) => {
    const h = sampleHeaders[i];
    const length = flags & 0x02 ? data.length / 2 : data.length;
    h.write('IMPS', 0); h[0x11] = 64; h[0x12] = flags; h[0x13] = volume; h.write(`sample ${i + 1}`, 0x14);
    h[0x2e] = 1; h[0x2f] = 32;
    h.writeUInt32LE(length, 0x30); h.writeUInt32LE(0, 0x34); h.writeUInt32LE(length, 0x38);
    h.writeUInt32LE(8363 * 4, 0x3c); h.writeUInt32LE(at, 0x48);
    at += data.length;
  });
  return Buffer.concat([header, orders, pointers, ...sampleHeaders, pattern, ...samples.map((s) => s[0])]);
}

const shows = [
  { name: 'the fade after the first pass', args: ['--keys', '4845:space'] },
  { name: 'a fade in the reveal', args: ['--keys', '100:space'] },
  { name: 'Ctrl-Break in the scroller', args: ['--keys', '500:ctrl-break'] },
  { name: 'a frame limit', args: ['--max-frames', '1500'] },
];

function hashes(file, args) {
  const common = ['--headless', ...args, '--tune', file, '--audio-hash'];
  const native = run(nativeExe(), common);
  const wasm = run(process.execPath, [nodeHeadless(), ...common]);
  return { native, wasm };
}

const cases = [
  ...['evening-grid.mod', 'star-drift.xm', 'band-bounce.s3m'].flatMap((name) =>
    shows.map((show) => ({ name: `${name}, ${show.name}`, file: () => join(tunes, name), args: show.args }))),
  ...[1, 2, 3, 4, 5, 6].map((seed) => ({
    name: `every Protracker effect, draw ${seed}`,
    file: (dir) => { const f = join(dir, `effects-${seed}.mod`); writeFileSync(f, everyEffect(seed)); return f; },
    args: ['--keys', '2000:space'],
  })),
  ...[1, 2, 3, 4].map((seed) => ({
    name: `Impulse Tracker, every effect, draw ${seed}`,
    file: (dir) => { const f = join(dir, `effects-${seed}.it`); writeFileSync(f, impulseModule(seed)); return f; },
    args: ['--keys', '1200:space'],
  })),
];

for (const c of cases) {
  test(`same audio as native: ${c.name}`, () => {
    const { native, wasm } = hashes(c.file(tempDir('tune')), c.args);
    assert.equal(native.code, c.args.includes('--max-frames') ? 3 : c.args[1].includes('ctrl-break') ? 255 : 0,
      `native exit code; it said: ${native.err}`);
    assert.equal(wasm.code, native.code, `exit codes; wasm said: ${wasm.err}`);
    const line = native.out.trim();
    assert.match(line, /^audio [1-9][0-9]* [0-9a-f]{8}$/);
    assert.equal(wasm.out.trim(), line, `${c.name}: ${line} native`);
    console.log(`${c.name}: ${line}`);
  });
}

test("an intro's own tune sounds the same from its zorvex.exe natively and under node", () => {
  const dir = tempDir('tune-intro');
  const packed = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(SOURCE, 'assets', 'picture.gif'), '--text',
    join(SOURCE, 'assets', 'scroll.txt'), '--tune', join(tunes, 'evening-grid.mod'), '--out', join(dir, 'zorvex.exe'),
    '--from', nativeExe()]);
  assert.equal(packed.code, 0, packed.err);
  const args = ['--headless', '--keys', '2500:space', '--audio-hash'];
  const native = run(join(dir, 'zorvex.exe'), args, { cwd: dir });
  const wasm = run(process.execPath, [nodeHeadless(), ...args], { cwd: dir });
  const given = run(nativeExe(), [...args, '--tune', join(tunes, 'evening-grid.mod')]);
  assert.equal(native.code, 0, native.err);
  assert.equal(wasm.code, 0, wasm.err);
  assert.match(native.out, /^audio [1-9][0-9]* [0-9a-f]{8}\n$/);
  assert.equal(wasm.out, native.out);
  assert.equal(native.out, given.out, 'the packed tune plays as the module file does');
});

test('a module neither player takes is refused alike, in one line', () => {
  const dir = tempDir('tune-bad');
  const xm = readFileSync(join(tunes, 'star-drift.xm'));
  const bad = [
    ['cut.xm', xm.subarray(0, 400), /cannot play .*cut\.xm: the tune cannot be played as an XM module: it is damaged or cut short$/],
    ['text.mod', Buffer.from('not a module at all\n'), /the tune is not a MOD, S3M, XM or IT module$/],
    ['big.xm', Buffer.concat([xm, Buffer.alloc(256 * 1024)]), /more than the 256 KiB a tune may have$/],
  ];
  for (const [name, bytes, said] of bad) {
    const file = join(dir, name);
    writeFileSync(file, bytes);
    const { native, wasm } = hashes(file, ['--keys', '300:space']);
    assert.equal(native.code, 1, name);
    assert.equal(wasm.code, 1, name);
    const lines = native.err.trim().split('\n');
    assert.equal(lines.length, 1, native.err);
    assert.match(lines[0], said);
    assert.equal(wasm.err.replace('zorvex-headless', 'zorvex'), native.err, name);
  }
});

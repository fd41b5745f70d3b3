// The tune sounds the same in the native build (Debian's libxmp) and the
// WebAssembly one (libxmp's core player from the same Debian source): the
// whole show's audio, hashed, for a table of modules and of shows, and the
// same refusal for a module neither plays.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { SOURCE, run, tempDir, nativeExe, nodeHeadless } from './support.mjs';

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

// The headless host compiled to WebAssembly and run by node writes the
// same trace, line for line, as the native build for the same keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { run, tempDir, nativeExe, nodeHeadless } from './support.mjs';

const scenarios = [
  { name: 'a key in the reveal', args: ['--keys', '100:space'] },
  { name: 'a key in the middle of a character step', args: ['--keys', '1003:space'] },
  { name: 'a key at the end of a pass of the text', args: ['--keys', '4845:space'] },
  { name: 'Escape during the decoding', args: ['--keys', '14:esc,400:space'] },
  { name: 'Ctrl-Break in the scroller', args: ['--keys', '500:ctrl-break'] },
  { name: 'Ctrl-Break during the decoding', args: ['--keys', '14:ctrl-break'] },
  { name: 'too little memory for the picture', args: ['--memory', '64', '--keys', '300:space'] },
  { name: 'memory for one decoder buffer only', args: ['--memory', '166', '--keys', '300:space'] },
  { name: 'a frame limit and no key', args: ['--max-frames', '1200'] },
];

for (const s of scenarios) {
  test(`same trace as native: ${s.name}`, () => {
    const dir = tempDir('trace');
    const native = run(nativeExe(), ['--headless', ...s.args, '--trace', join(dir, 'native.txt')]);
    const wasm = run(process.execPath, [nodeHeadless(), '--headless', ...s.args, '--trace', join(dir, 'wasm.txt')]);
    assert.equal(wasm.code, native.code, `exit codes; wasm said: ${wasm.err}`);
    assert.equal(wasm.err, native.err, 'the text lines and notes on standard error');
    const a = readFileSync(join(dir, 'native.txt'), 'utf8').split('\n');
    const b = readFileSync(join(dir, 'wasm.txt'), 'utf8').split('\n');
    assert.ok(a.length > 10, `a native trace of ${a.length} lines`);
    for (let i = 0; i < Math.max(a.length, b.length); ++i)
      assert.equal(b[i], a[i], `line ${i + 1} of the traces`);
  });
}

test('the wasm build writes the same frame dumps as the native build, pixel for pixel', async () => {
  const { readPng } = await import('./support.mjs');
  const dir = tempDir('dumps');
  const args = ['--headless', '--keys', '300:space', '--frames', '5,14,15,90,250'];
  assert.equal(run(nativeExe(), [...args, '--dump-frames', join(dir, 'n')]).code, 0);
  assert.equal(run(process.execPath, [nodeHeadless(), ...args, '--dump-frames', join(dir, 'w')]).code, 0);
  for (const f of ['000005', '000014', '000015', '000090', '000250']) {
    const a = readPng(join(dir, 'n', `frame-${f}.png`)), b = readPng(join(dir, 'w', `frame-${f}.png`));
    assert.deepEqual([b.width, b.height], [a.width, a.height]);
    assert.ok(b.rgb.equals(a.rgb), `frame ${f}`);
  }
});

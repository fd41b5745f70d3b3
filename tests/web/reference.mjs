// What the window shows of a frame at a size, from the native build's
// web_scale_reference, as the page's canvasRows() says it: the picture's
// place and an FNV-1a hash of each of its rows of RGB.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { NATIVE, run, tempDir } from './support.mjs';

export function rowHashes(rgb, w, h) {
  const rows = [];
  for (let y = 0; y < h; ++y) {
    let v = 0x811c9dc5;
    for (let i = y * w * 3, e = i + w * 3; i < e; ++i) v = Math.imul(v ^ rgb[i], 16777619);
    rows.push(v >>> 0);
  }
  return rows;
}

export function scaledReference(frame, width, height, look) {
  const dir = tempDir('reference');
  writeFileSync(join(dir, 'in.rgb'), frame.rgb);
  const r = run(join(NATIVE, 'tests', 'web_scale_reference'),
    [join(dir, 'in.rgb'), String(frame.width), String(frame.height), String(width), String(height), look, join(dir, 'out.rgb')]);
  assert.equal(r.code, 0, r.err);
  const [x, y, w, h] = r.out.trim().split(' ').map(Number);
  return { x, y, w, h, rows: rowHashes(readFileSync(join(dir, 'out.rgb')), w, h) };
}

// The page's canvasRows() against a reference: the same place, black bars,
// every row the same.
export function assertPicture(got, want, what) {
  assert.deepEqual([got.x, got.y, got.w, got.h], [want.x, want.y, want.w, want.h], `${what}: the picture's place`);
  assert.equal(got.litBars, 0, `${what}: the bars are black`);
  let differ = 0, first = -1;
  for (let y = 0; y < want.rows.length; ++y)
    if (got.rows[y] !== want.rows[y]) { ++differ; if (first < 0) first = y; }
  assert.equal(differ, 0, `${what}: ${differ} of ${want.rows.length} rows differ from the window's scaler, the first ${first}`);
}

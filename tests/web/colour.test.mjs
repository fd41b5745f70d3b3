// The page's own RGB to YUV: BT.709 in video range, each chroma sample the
// mean of its 2 x 2 pixels, the planes laid out as I420; and BT.709 named
// in a VP9 key frame's header that names no colour space.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bgrxToI420, vp9WithBt709 } from '../../host/web/video/colour.js';

// BT.709 in video range in floating point, the reference.
function reference([r, g, b]) {
  const y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return [16 + y * 219 / 255, 128 + (b - y) / 1.8556 * 224 / 255, 128 + (r - y) / 1.5748 * 224 / 255];
}
const near = (got, want, what) =>
  got.forEach((v, i) => assert.ok(Math.abs(v - want[i]) <= 1, `${what}: ${got} against ${want.map((w) => w.toFixed(1))}`));

test('a plain colour is BT.709 in video range within one step', () => {
  const colours = [[0, 0, 0], [255, 255, 255], [255, 0, 0], [0, 255, 0], [0, 0, 255], [128, 128, 128], [255, 255, 0],
    [37, 201, 90]];
  for (const rgb of colours) {
    const bgrx = new Uint8Array(2 * 2 * 4);
    for (let i = 0; i < bgrx.length; i += 4) bgrx.set([rgb[2], rgb[1], rgb[0], 0], i);
    const yuv = bgrxToI420(bgrx, 2, 2);
    assert.deepEqual([yuv[1], yuv[2], yuv[3]], [yuv[0], yuv[0], yuv[0]], `${rgb}: one brightness`);
    near([yuv[0], yuv[4], yuv[5]], reference(rgb), `${rgb}`);
  }
});

test('brightness per pixel and colour per 2 x 2 block, in their planes, into a buffer given', () => {
  // 4 x 2: a block of red, green, blue and white, and a block of black.
  const pixels = [[255, 0, 0], [0, 255, 0], [0, 0, 0], [0, 0, 0], [0, 0, 255], [255, 255, 255], [0, 0, 0], [0, 0, 0]];
  const order = [0, 1, 4, 5];  // the first block's pixels in the rows
  const bgrx = new Uint8Array(pixels.flatMap(([r, g, b]) => [b, g, r, 255]));
  const out = new Uint8Array(12).fill(7);
  assert.equal(bgrxToI420(bgrx, 4, 2, out), out);
  pixels.forEach((p, i) => near([out[i]], [reference(p)[0]], `pixel ${i}`));
  const mean = [0, 1, 2].map((c) => order.reduce((s, i) => s + pixels[i][c], 0) / 4);
  near([out[8], out[10]], reference(mean).slice(1), 'the first block\'s colour');
  near([out[9], out[11]], [128, 128], 'the black block\'s colour');
});

test('a VP9 key frame that names no colour space names BT.709; other frames stay as they are', () => {
  // A profile 0 key frame's first bytes: marker, profile, key and shown,
  // the sync code, then colour space (3 bits) and range (1 bit).
  const frame = (first, space) => Uint8Array.from([first, 0x49, 0x83, 0x42, (space << 5) | 0x1b, 0xf0, 0x77]);
  const cases = [
    { what: 'a key frame, colour space unknown', data: frame(0x82, 0), want: frame(0x82, 2) },
    { what: 'a key frame naming BT.601', data: frame(0x82, 1), want: frame(0x82, 1) },
    { what: 'an inter frame', data: frame(0x86, 0), want: frame(0x86, 0) },
    { what: 'a profile 1 key frame', data: frame(0xa2, 0), want: frame(0xa2, 0) },
    { what: 'no sync code', data: Uint8Array.from([0x82, 0x49, 0x83, 0x43, 0x1b]), want: Uint8Array.from([0x82, 0x49, 0x83, 0x43, 0x1b]) },
    { what: 'too short', data: Uint8Array.from([0x82, 0x49]), want: Uint8Array.from([0x82, 0x49]) },
  ];
  for (const c of cases) {
    const before = c.data.slice();
    assert.deepEqual(vp9WithBt709(c.data), c.want, c.what);
    assert.deepEqual(c.data, before, `${c.what}: the frame given is left as it was`);
  }
});

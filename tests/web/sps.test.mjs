// The video's H.264 parameter sets: the avcC record takes its sets from the
// first key frame where the record's own differ (Firefox's encoder gives
// each set in its record a second NAL header byte, and its key frames
// carry them whole); every SPS, in the record and in the key frames, gets
// the pixel shape 5:6.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { avccFromKeyFrame, avccWithShape, packetWithShape, spsWithShape } from '../../host/web/video/sps.js';

const hex = (s) => Uint8Array.from(Buffer.from(s, 'hex'));
const behindLength = (u) => [u.length >>> 24, (u.length >> 16) & 255, (u.length >> 8) & 255, u.length & 255, ...u];
const entry = (u) => [u.length >> 8, u.length & 255, ...u];

// A High-profile SPS and its PPS as Firefox's encoder put them into a key
// frame at 960 x 600, and an IDR slice's first bytes.
const SPS = hex('67640028acd940f0137e5840000003004007a12003c60c6580');
const PPS = hex('68ebecb22c');
const IDR = hex('6588840033');
const key = Uint8Array.from([...behindLength(SPS), ...behindLength(PPS), ...behindLength(IDR)]);
const whole = Uint8Array.from([1, 0x64, 0x00, 0x28, 0xff, 0xe1, ...entry(SPS), 1, ...entry(PPS)]);
// Firefox's record of the same sets: each behind a second header byte, the
// reserved bits 0.
const firefox = Uint8Array.from([1, 0x64, 0x00, 0x28, 0x03, 0x01, ...entry([0x67, ...SPS]), 1, ...entry([0x68, ...PPS])]);

test('the record\'s parameter sets are the key frame\'s where they differ, else it stays as it is', () => {
  const cases = [
    { what: 'Firefox\'s record with the key frame\'s sets', avcc: firefox, key, want: whole },
    { what: 'a whole record', avcc: whole, key, want: whole },
    { what: 'extension bytes behind the lists, kept', avcc: Uint8Array.from([...firefox, 0xfd, 0xf8, 0xf8, 0]),
      key, want: Uint8Array.from([...whole, 0xfd, 0xf8, 0xf8, 0]) },
    { what: 'a key frame without parameter sets', avcc: firefox, key: Uint8Array.from(behindLength(IDR)), want: firefox },
    { what: 'a key frame with an SPS but no PPS', avcc: firefox,
      key: Uint8Array.from([...behindLength(SPS), ...behindLength(IDR)]), want: firefox },
    { what: 'the record in an ArrayBuffer', avcc: firefox.slice().buffer, key, want: whole },
  ];
  for (const c of cases) assert.deepEqual(avccFromKeyFrame(c.avcc, c.key), c.want, c.what);
});

// ---- The pixel shape written into an SPS

// A bit writer and reader of the test's own (Exp-Golomb as H.264 has it),
// so that the rewriter is checked against a reading that is not its own.
function writer() {
  const bits = [];
  const w = {
    u: (v, n) => { for (let k = n - 1; k >= 0; --k) bits.push(Math.floor(v / 2 ** k) & 1); return w; },
    ue: (v) => { const n = Math.floor(Math.log2(v + 1)); w.u(0, n); return w.u(v + 1, n + 1); },
    bytes() {
      const all = [...bits, 1];
      while (all.length % 8) all.push(0);
      return Uint8Array.from({ length: all.length / 8 }, (_, i) => parseInt(all.slice(i * 8, i * 8 + 8).join(''), 2));
    },
  };
  return w;
}
function unescaped(nal) {
  const out = [];
  for (let i = 0, zeros = 0; i < nal.length; ++i) {
    if (zeros >= 2 && nal[i] === 3) { zeros = 0; continue; }
    zeros = nal[i] === 0 ? zeros + 1 : 0;
    out.push(nal[i]);
  }
  return out;
}
// The fields of an SPS without scaling matrices: the size, the cropping
// and the VUI's shape, and the bits that follow the shape up to the stop bit.
function readSps(nal) {
  const b = unescaped(nal);
  let at = 0;
  const u = (n) => { let v = 0; while (n--) { v = v * 2 + ((b[at >> 3] >> (7 - (at & 7))) & 1); ++at; } return v; };
  const ue = () => { let z = 0; while (!u(1)) ++z; return 2 ** z - 1 + u(z); };
  const f = { header: u(8), profile: u(8), constraints: u(8), level: u(8), id: ue() };
  if (f.profile === 100) { f.chroma = ue(); ue(); ue(); u(1); assert.equal(u(1), 0, 'no scaling matrices here'); }
  f.frameNum = ue();
  f.poc = ue();
  if (f.poc === 0) f.pocLsb = ue();
  f.refs = ue(); f.gaps = u(1); f.widthMbs = ue(); f.heightMaps = ue(); f.frameMbsOnly = u(1);
  if (!f.frameMbsOnly) u(1);
  f.direct = u(1);
  f.crop = u(1) ? [ue(), ue(), ue(), ue()] : null;
  f.vui = u(1);
  if (f.vui && (f.aspect = u(1))) { f.idc = u(8); if (f.idc === 255) f.sar = [u(16), u(16)]; }
  let end = b.length * 8 - 1;
  while (!((b[end >> 3] >> (7 - (end & 7))) & 1)) --end;
  f.rest = [];
  while (at < end) f.rest.push(u(1));
  return f;
}
// Baseline, 960 x 600 (38 rows of blocks cropped by 8 lines), without VUI.
const BASELINE = writer().u(0x67, 8).u(66, 8).u(0xc0, 8).u(30, 8).ue(0).ue(0).ue(2).ue(1).u(0, 1).ue(59).ue(37)
  .u(1, 1).u(1, 1).u(1, 1).ue(0).ue(0).ue(0).ue(4).u(0, 1).bytes();
// The same with a VUI that names no shape but a timing (the flags after
// the aspect flag: overscan, video signal, chroma location, timing...).
const TIMED = writer().u(0x67, 8).u(66, 8).u(0xc0, 8).u(30, 8).ue(0).ue(0).ue(2).ue(1).u(0, 1).ue(59).ue(37)
  .u(1, 1).u(1, 1).u(0, 1).u(1, 1).u(0, 1).u(0, 1).u(0, 1).u(0, 1).u(1, 1).u(1001, 32).u(60000, 32).u(1, 1)
  .u(0, 1).u(0, 1).u(0, 1).u(0, 1).bytes();

test('an SPS gets the shape 5:6 and keeps every other field and bit; one with a shape stays as it is', () => {
  const cases = [
    { what: 'baseline without VUI', sps: BASELINE, rest: [0, 0, 0, 0, 0, 0, 0, 0] },
    { what: 'a VUI with timing, no shape', sps: TIMED },
    { what: 'Firefox\'s High profile', sps: SPS },
  ];
  for (const c of cases) {
    const before = readSps(c.sps), shaped = spsWithShape(c.sps, 5, 6), after = readSps(shaped);
    assert.deepEqual([after.vui, after.aspect, after.idc, after.sar], [1, 1, 255, [5, 6]], c.what);
    for (const k of ['header', 'profile', 'level', 'widthMbs', 'heightMaps', 'crop', 'frameMbsOnly', 'refs'])
      assert.deepEqual(after[k], before[k], `${c.what}: ${k}`);
    // A VUI that was there goes on after the shape as it was; a new one
    // has none of the other parts (their eight flags 0).
    const wanted = before.vui ? before.rest : c.rest;
    assert.deepEqual(after.rest, wanted, `${c.what}: the bits after the shape`);
    // Escaped: no two zero bytes followed by a byte of 0 to 2.
    for (let i = 2; i < shaped.length; ++i)
      assert.ok(!(shaped[i - 2] === 0 && shaped[i - 1] === 0 && shaped[i] < 3), `${c.what}: a start code at byte ${i}`);
    assert.equal(spsWithShape(shaped, 5, 6), shaped, `${c.what}: shaped already`);
  }
});

test('a packet\'s SPS and a record\'s SPS get the shape; the rest is copied; without an SPS nothing changes', () => {
  const packet = Uint8Array.from([...behindLength(BASELINE), ...behindLength(PPS), ...behindLength(IDR)]);
  const shaped = packetWithShape(packet, 5, 6);
  const units = [];
  for (let at = 0; at < shaped.length;) {
    const n = (shaped[at] << 24) | (shaped[at + 1] << 16) | (shaped[at + 2] << 8) | shaped[at + 3];
    units.push(shaped.subarray(at + 4, at + 4 + n));
    at += 4 + n;
  }
  assert.deepEqual(units.map((u) => [...u]), [[...spsWithShape(BASELINE, 5, 6)], [...PPS], [...IDR]]);
  const idr = Uint8Array.from(behindLength(IDR));
  assert.equal(packetWithShape(idr, 5, 6), idr, 'no SPS: the packet itself');

  const record = avccWithShape(whole, 5, 6);
  assert.deepEqual([...record], [1, 0x64, 0x00, 0x28, 0xff, 0xe1, ...entry(spsWithShape(SPS, 5, 6)), 1, ...entry(PPS)]);
});

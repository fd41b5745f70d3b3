// The video's avcC record takes its parameter sets from the first key
// frame where the record's own differ: Firefox's encoder gives each set in
// its record a second NAL header byte, and its key frames carry them whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { avccFromKeyFrame } from '../../host/web/video/sps.js';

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

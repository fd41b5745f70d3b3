// The maker's pure pieces: where the packer's complaint about the text lies
// in the field (its UTF-16 units), and a picture file's format and size
// from its header.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { offsetOf, offsetOfCharacter, marksFor } from '../../host/web/maker/text_marks.js';
import { sniff } from '../../host/web/maker/sniff.js';

test('the character at a line and column of the packer\'s message, in the field\'s units', () => {
  const cases = [
    { what: 'the first line', s: 'ab€d', line: 1, column: 3, want: { start: 2, end: 3 } },
    { what: 'behind a byte order mark', s: '\ufeffab€', line: 1, column: 3, want: { start: 3, end: 4 } },
    { what: 'after LF, CR LF and CR, each one line end', s: 'a\nb\r\nc\rd€', line: 4, column: 2, want: { start: 8, end: 9 } },
    { what: 'behind a character beyond 16 bits', s: '😀x€', line: 1, column: 3, want: { start: 3, end: 4 } },
    { what: 'a character beyond 16 bits itself', s: 'x😀', line: 1, column: 2, want: { start: 1, end: 3 } },
    { what: 'past the end', s: 'ab', line: 2, column: 1, want: null },
  ];
  for (const c of cases) assert.deepEqual(offsetOf(c.s, c.line, c.column), c.want, c.what);
});

test('the field\'s index of character n as the packer counts, and what is marked for each message', () => {
  assert.equal(offsetOfCharacter('abcdef', 4), 4);
  assert.equal(offsetOfCharacter('\ufeffa\r\nb😀c', 4), 7, 'a mark, CR LF as one, a pair of units as one');
  assert.equal(offsetOfCharacter('ab', 5), 2, 'a text shorter than n: its end');
  const long = 'x'.repeat(540) + 'ABCDEFG';
  const cases = [
    { what: 'too many characters: all past the last that fits', s: long, n: 547,
      why: 'the text has 547 characters, 2 more than the 545 the show takes', want: [{ start: 545, end: 547 }] },
    { what: 'a character without a form', s: 'a\nb€', n: 4,
      why: 'the text\'s character € (U+20AC) at line 2, column 2 has no code page 437 form', want: [{ start: 3, end: 4 }] },
    { what: 'a place past the text marks nothing', s: 'a', n: 1, why: 'x at line 3, column 1', want: [] },
    { what: 'a reason without a place, within the count', s: 'ab', n: 2, why: 'something else', want: [] },
  ];
  for (const c of cases) assert.deepEqual(marksFor(c.s, c.why, c.n, 545), c.want, c.what);
});

const bytes = (...parts) => Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? [...Buffer.from(p, 'latin1')] : [...p])));
const be32 = (v) => [v >>> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255];
const le = (v, n) => Array.from({ length: n }, (_, i) => (v >> (8 * i)) & 255);

test('a picture file\'s format and the size its header claims', () => {
  const ispe = (w, h) => bytes(be32(20), 'ispe', [0, 0, 0, 0], be32(w), be32(h));
  const cases = [
    { what: 'PNG', b: bytes([0x89], 'PNG\r\n\x1a\n', be32(13), 'IHDR', be32(40000), be32(10)),
      want: { format: 'PNG', width: 40000, height: 10 } },
    { what: 'GIF', b: bytes('GIF89a', le(320, 2), le(200, 2)), want: { format: 'GIF', width: 320, height: 200 } },
    { what: 'JPEG, its frame behind an APP1', b: bytes([0xff, 0xd8, 0xff, 0xe1, 0, 4, 0, 0, 0xff, 0xc2, 0, 17, 8],
      [0x02, 0x58], [0x03, 0xc0], [3, 1, 0x22, 0]), want: { format: 'JPEG', width: 960, height: 600 } },
    { what: 'JPEG cut before its frame', b: bytes([0xff, 0xd8, 0xff, 0xe0, 0, 16]), want: { format: 'JPEG' } },
    { what: 'WebP VP8X', b: bytes('RIFF', le(100, 4), 'WEBPVP8X', le(10, 4), [0, 0, 0, 0], le(1999, 3), le(999, 3)),
      want: { format: 'WebP', width: 2000, height: 1000 } },
    { what: 'WebP VP8L', b: bytes('RIFF', le(100, 4), 'WEBPVP8L', le(10, 4), [0x2f],
      le(((640 - 1) | ((480 - 1) << 14)) >>> 0, 4), [0, 0, 0, 0, 0]), want: { format: 'WebP', width: 640, height: 480 } },
    { what: 'WebP VP8', b: bytes('RIFF', le(100, 4), 'WEBPVP8 ', le(10, 4), [0, 0, 0, 0x9d, 0x01, 0x2a], le(800, 2),
      le(600, 2)), want: { format: 'WebP', width: 800, height: 600 } },
    { what: 'BMP stored top down', b: bytes('BM', le(0, 16), le(100, 4), le(-50, 4)), want: { format: 'BMP', width: 100, height: 50 } },
    { what: 'AVIF, its largest image', b: bytes(be32(24), 'ftypavif', [0, 0, 0, 0], ispe(64, 64), ispe(4000, 3000)),
      want: { format: 'AVIF', width: 4000, height: 3000 } },
    { what: 'HEIF without sizes', b: bytes(be32(24), 'ftypheic', [0, 0, 0, 0]), want: { format: 'HEIF' } },
    { what: 'an MP4, no picture', b: bytes(be32(24), 'ftypisom', [0, 0, 0, 0]), want: null },
    { what: 'TIFF', b: bytes('II', [42, 0], le(8, 4)), want: { format: 'TIFF' } },
    { what: 'text', b: bytes('hello, world'), want: null },
  ];
  for (const c of cases) assert.deepEqual(sniff(c.b), c.want, c.what);
});

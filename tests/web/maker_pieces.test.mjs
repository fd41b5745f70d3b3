// The maker's pure pieces: a picture file's format and size from its
// header. (Where the text's faults lie in the field is the module's:
// content::TextFaults, with its tests.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sniff } from '../../host/web/maker/sniff.js';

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
    { what: 'SVG', b: bytes('<svg xmlns="http://www.w3.org/2000/svg" width="10"/>'), want: { format: 'SVG' } },
    { what: 'SVG behind a mark and an XML declaration', b: bytes([0xef, 0xbb, 0xbf], '\n <?xml version="1.0"?>\n<svg>'),
      want: { format: 'SVG' } },
    { what: 'other XML', b: bytes('<?xml version="1.0"?><note/>'), want: null },
  ];
  for (const c of cases) assert.deepEqual(sniff(c.b), c.want, c.what);
});

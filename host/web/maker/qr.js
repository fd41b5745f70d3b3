// A link's QR code as zorvex-pack --qr draws it: byte mode, error
// correction M, the smallest version the link fits, eight pixels a module
// and a quiet zone of four modules; as a PNG file and as an SVG file.
/*! qrcode-generator 2.0.4, QR Code Generator for JavaScript
 * Copyright (c) 2009 Kazuhiko Arase, https://github.com/kazuhikoarase/qrcode-generator
 * Licensed under the MIT license:
 * Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated
 * documentation files (the "Software"), to deal in the Software without restriction, including without limitation
 * the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the Software, and to
 * permit persons to whom the Software is furnished to do so, subject to the following conditions:
 * The above copyright notice and this permission notice shall be included in all copies or substantial portions of
 * the Software.
 * THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO
 * THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
 * AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT,
 * TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
 * SOFTWARE.
 * The word "QR Code" is a registered trademark of DENSO WAVE INCORPORATED.
 */
import qrcode from 'qrcode-generator';

export const MODULE_PIXELS = 8;
export const QUIET_MODULES = 4;

// The code of `text` (ASCII, as every link we make is): its version, its
// side in modules and dark(row, column); null where the text does not fit
// in a QR code at this level.
export function qrCode(text) {
  const code = qrcode(0, 'M');
  code.addData(text, 'Byte');
  try {
    code.make();
  } catch {
    return null;
  }
  const size = code.getModuleCount();
  return { version: (size - 17) / 4, size, dark: (row, col) => code.isDark(row, col) };
}

// The SVG file: one path of the dark modules on a white ground.
export function qrSvg(code, scale = MODULE_PIXELS, quiet = QUIET_MODULES) {
  const side = code.size + 2 * quiet;
  let path = '';
  for (let row = 0; row < code.size; ++row) {
    for (let col = 0; col < code.size;) {
      if (!code.dark(row, col)) { ++col; continue; }
      let end = col;
      while (end < code.size && code.dark(row, end)) ++end;
      path += `M${col + quiet} ${row + quiet}h${end - col}v1h${col - end}z`;
      col = end;
    }
  }
  return `<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" ` +
    `width="${side * scale}" height="${side * scale}" viewBox="0 0 ${side} ${side}" shape-rendering="crispEdges">` +
    `<rect width="${side}" height="${side}" fill="#fff"/><path d="${path}" fill="#000"/></svg>\n`;
}

const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The PNG file: one bit a pixel, black and white, every row unfiltered
// (the browser's zlib, CompressionStream, packs the runs).
export async function qrPng(code, scale = MODULE_PIXELS, quiet = QUIET_MODULES) {
  const side = (code.size + 2 * quiet) * scale;
  const rowBytes = 1 + Math.ceil(side / 8);
  const raw = new Uint8Array(rowBytes * side);
  for (let y = 0; y < side; ++y) {
    const row = Math.floor(y / scale) - quiet;
    for (let x = 0; x < side; ++x) {
      const col = Math.floor(x / scale) - quiet;
      const dark = row >= 0 && row < code.size && col >= 0 && col < code.size && code.dark(row, col);
      if (!dark) raw[y * rowBytes + 1 + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, side);
  view.setUint32(4, side);
  header.set([1, 0, 0, 0, 0], 8);  // 1 bit, greyscale, deflate, no filter choice, no interlace
  const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', await deflate(raw)), chunk('IEND', new Uint8Array(0))];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
}

// A picture file's format and, where its header says it before any pixel,
// its size: enough to refuse a picture too large before it is decoded.
const be16 = (b, i) => (b[i] << 8) | b[i + 1];
const be32 = (b, i) => ((b[i] << 24) >>> 0) + (b[i + 1] << 16) + (b[i + 2] << 8) + b[i + 3];
const le16 = (b, i) => b[i] | (b[i + 1] << 8);
const le24 = (b, i) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16);
const le32 = (b, i) => (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16)) + ((b[i + 3] << 24) >>> 0);
const ascii = (b, i, n) => String.fromCharCode.apply(null, b.subarray(i, i + n));

// The format and, where its header says it before any pixel, the size.
export function sniff(b) {
  if (b.length >= 24 && be32(b, 0) === 0x89504e47 && ascii(b, 12, 4) === 'IHDR')
    return { format: 'PNG', width: be32(b, 16), height: be32(b, 20) };
  if (b.length >= 10 && ascii(b, 0, 4) === 'GIF8') return { format: 'GIF', width: le16(b, 6), height: le16(b, 8) };
  if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) {
    for (let i = 2; i + 9 < b.length;) {
      if (b[i] !== 0xff) break;
      const m = b[i + 1];
      if (m === 0xff) { ++i; continue; }
      if (m === 0xd8 || m === 0x01 || (m >= 0xd0 && m <= 0xd7)) { i += 2; continue; }
      if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc)
        return { format: 'JPEG', width: be16(b, i + 7), height: be16(b, i + 5) };
      i += 2 + be16(b, i + 2);
    }
    return { format: 'JPEG' };
  }
  if (b.length >= 30 && ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WEBP') {
    const chunk = ascii(b, 12, 4);
    if (chunk === 'VP8X') return { format: 'WebP', width: 1 + le24(b, 24), height: 1 + le24(b, 27) };
    if (chunk === 'VP8L')
      return { format: 'WebP', width: 1 + (b[21] | ((b[22] & 0x3f) << 8)),
        height: 1 + ((b[22] >> 6) | (b[23] << 2) | ((b[24] & 0x0f) << 10)) };
    if (chunk === 'VP8 ') return { format: 'WebP', width: le16(b, 26) & 0x3fff, height: le16(b, 28) & 0x3fff };
    return { format: 'WebP' };
  }
  if (b.length >= 26 && b[0] === 0x42 && b[1] === 0x4d)
    return { format: 'BMP', width: le32(b, 18) | 0, height: Math.abs(le32(b, 22) | 0) };
  if (b.length >= 12 && ascii(b, 4, 4) === 'ftyp') {
    const brand = ascii(b, 8, 4);
    const format = /^avi[fs]/.test(brand) ? 'AVIF' : /^(heic|heix|hevc|mif1|msf1)/.test(brand) ? 'HEIF' : null;
    if (!format) return null;
    // Every image's size is in an ispe property; the largest counts.
    let width = 0, height = 0;
    for (let i = 12; i + 16 <= b.length; ++i) {
      if (b[i] === 0x69 && ascii(b, i, 4) === 'ispe') {
        const w = be32(b, i + 8), h = be32(b, i + 12);
        if (w * h > width * height) { width = w; height = h; }
      }
    }
    return width ? { format, width, height } : { format };
  }
  // An SVG drawing: XML text (after a byte order mark and blanks) with an
  // svg element near its start.
  const text = ascii(b, 0, Math.min(b.length, 4096)).replace(/^\xef\xbb\xbf/, '').trimStart();
  if (/^<(\?xml|svg|!DOCTYPE svg|!--)/i.test(text) && /<svg[\s>]/i.test(text)) return { format: 'SVG' };
  if (b.length >= 4 && ((b[0] === 0x49 && b[1] === 0x49 && b[2] === 42) || (b[0] === 0x4d && b[1] === 0x4d && b[3] === 42)))
    return { format: 'TIFF' };
  return null;
}

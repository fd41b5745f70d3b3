// The frames' colours where the browser's own RGB path cannot be trusted.
// Firefox's encoders turn RGB frames into YUV with the BT.601 matrix and
// label the result BT.709, so every player (Firefox's own too) shows its
// red with green in it. Where a browser does that, the page hands the
// encoder YUV it made itself with the BT.709 matrix in video range (as
// the native recorder does), labelled so.

export const BT709_VIDEO_RANGE = { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false };

// BGRX bytes (width and height even) as I420 in `out`: BT.709 in video
// range, 16 fractional bits, each chroma sample from the mean of its 2 x 2
// pixels.
export function bgrxToI420(bgrx, width, height, out = new Uint8Array(width * height * 3 / 2)) {
  const chroma = (width / 2) * (height / 2), uAt = width * height, vAt = uAt + chroma;
  const luma = (i) => 16 + ((11966 * bgrx[i + 2] + 40254 * bgrx[i + 1] + 4064 * bgrx[i] + 32768) >> 16);
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      // The block's four pixels: p and its right neighbour, q below them.
      const at = y * width + x, p = at * 4, q = p + width * 4;
      out[at] = luma(p);
      out[at + 1] = luma(p + 4);
      out[at + width] = luma(q);
      out[at + width + 1] = luma(q + 4);
      const r = bgrx[p + 2] + bgrx[p + 6] + bgrx[q + 2] + bgrx[q + 6];
      const g = bgrx[p + 1] + bgrx[p + 5] + bgrx[q + 1] + bgrx[q + 5];
      const b = bgrx[p] + bgrx[p + 4] + bgrx[q] + bgrx[q + 4];
      const c = (y / 2) * (width / 2) + x / 2;
      out[uAt + c] = 128 + ((-6596 * r - 22188 * g + 28784 * b + 131072) >> 18);
      out[vAt + c] = 128 + ((28784 * r - 26145 * g - 2639 * b + 131072) >> 18);
    }
  }
  return out;
}

// Whether a red RGB frame comes back red through the browser's encoder
// (`config` at a small size) and its decoder; a browser that cannot tell
// counts as one that keeps them. `fixDescription` mends the decoder
// configuration's description where the encoder's is broken.
export async function keepsRgbColours(config, fixDescription = (d) => d) {
  const size = 64;
  try {
    const red = new Uint8Array(size * size * 4);
    for (let i = 0; i < red.length; i += 4) red[i + 2] = 255;
    let chunk = null, decoderConfig = null;
    const encoder = new VideoEncoder({
      output: (c, meta) => { chunk ??= c; decoderConfig ??= meta?.decoderConfig; },
      error: () => {},
    });
    encoder.configure({ ...config, width: size, height: size, bitrate: 1e6 });
    const frame = new VideoFrame(red, { format: 'BGRX', codedWidth: size, codedHeight: size, timestamp: 0 });
    encoder.encode(frame, { keyFrame: true });
    frame.close();
    await encoder.flush();
    encoder.close();
    if (!chunk || !decoderConfig) return true;
    if (decoderConfig.description) {
      const data = new Uint8Array(chunk.byteLength);
      chunk.copyTo(data);
      decoderConfig = { ...decoderConfig, description: fixDescription(decoderConfig.description, data) };
    }
    let shown = null;
    const decoder = new VideoDecoder({ output: (f) => { if (shown) f.close(); else shown = f; }, error: () => {} });
    decoder.configure(decoderConfig);
    decoder.decode(chunk);
    await decoder.flush();
    decoder.close();
    if (!shown) return true;
    const canvas = new OffscreenCanvas(size, size);
    const context = canvas.getContext('2d');
    context.drawImage(shown, 0, 0);
    shown.close();
    const [r, g, b] = context.getImageData(size / 2, size / 2, 1, 1).data;
    return r > 240 && g < 12 && b < 12;
  } catch {
    return true;
  }
}

// A VP9 key frame (profile 0) whose header names no colour space, with
// BT.709 named there: players read a VP9 frame's own colour space before
// the container's, and Firefox's encoder leaves it unknown.
export function vp9WithBt709(data) {
  const key = data.length > 4 && (data[0] & 0xfc) === 0x80 && data[1] === 0x49 && data[2] === 0x83 && data[3] === 0x42;
  if (!key || data[4] >> 5 !== 0) return data;
  const out = data.slice();
  out[4] = (data[4] & 0x1f) | (2 << 5);
  return out;
}

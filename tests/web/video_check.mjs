// What the video tests share: the control's clicks and line, what ffprobe
// finds in a video, the native recorder's video and frame dumps of the same
// run, and how close a video's frame is to a dump.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { run, tempDir, nativeExe } from './support.mjs';

export const RATE = 25175000 / 359200;

export const click = (page, selector) => page.eval(`document.querySelector(${JSON.stringify(selector)}).click(), 1`);
export const line = (page) => page.eval('document.querySelector(".zv-line").textContent');

// What ffprobe says of the video stream: codec, size, pixel and display
// shape, rate, and the frames counted.
export function probe(file) {
  const r = run('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-count_packets', '-show_entries',
    'stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,r_frame_rate,avg_frame_rate,nb_read_packets',
    '-of', 'json', file]);
  assert.equal(r.code, 0, r.err);
  const s = JSON.parse(r.out).streams[0];
  return { ...s, nb_read_packets: +s.nb_read_packets };
}

// The native recording of the same run.
export function nativeRecording(name, args) {
  const dir = tempDir('video-native');
  const out = join(dir, name);
  const r = run(nativeExe(), ['--record', out, ...args], { timeout: 300000 });
  assert.ok(r.code === 0 || r.code === 3, r.err);
  return out;
}

export function nativeDumps(keys, frames) {
  const dir = tempDir('video-dumps');
  const r = run(nativeExe(), ['--headless', '--keys', keys, '--frames', frames.join(','), '--dump-frames', dir]);
  assert.equal(r.code, 0, r.err);
  return dir;
}

// The brightness PSNR of video frame `n` (the show's retrace n, 1 first)
// against the native dump of that retrace, scaled 3 x 3 as the recorder
// scales mode 13h. Brightness, since both this video and the native one
// carry colour at half the resolution (4:2:0), which alone keeps the RGB
// PSNR of this picture's one-pixel stars near 32 dB.
export function brightnessPsnr(video, n, dumps) {
  const dump = join(dumps, `frame-${String(n).padStart(6, '0')}.png`);
  const r = run('ffmpeg', ['-v', 'info', '-nostdin', '-i', video, '-i', dump, '-lavfi',
    `[0]select=eq(n\\,${n - 1}),format=rgb24,format=gray[a];[1]scale=960:600:flags=neighbor,format=rgb24,format=gray[b];[a][b]psnr`,
    '-f', 'null', '-']);
  assert.equal(r.code, 0, r.err);
  const m = /PSNR y:([\d.]+|inf)/.exec(r.err);
  assert.ok(m, `ffmpeg said no PSNR:\n${r.err}`);
  return m[1] === 'inf' ? Infinity : +m[1];
}

// The pixel shape in the first SPS of an H.264 file as ffmpeg reads it:
// aspect_ratio_idc, sar_width, sar_height.
export function spsShape(file) {
  const t = run('ffmpeg', ['-v', 'trace', '-nostdin', '-i', file, '-c', 'copy', '-frames:v', '1', '-bsf:v', 'trace_headers',
    '-f', 'null', '-']);
  assert.equal(t.code, 0, t.err.slice(-2000));
  return ['aspect_ratio_idc', 'sar_width', 'sar_height'].map((k) => +new RegExp(`\\b${k}\\s+\\d+ = (\\d+)`).exec(t.err)?.[1]);
}

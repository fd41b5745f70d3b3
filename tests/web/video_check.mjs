// What the video tests share: the control's clicks and line, the player
// with its control, what ffprobe finds in a video, the native recorder's
// video and frame dumps of the same run, how close a video's frame is to a
// dump, and all of that checked of a video a page made.
import assert from 'node:assert/strict';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { spawnSync } from 'node:child_process';
import { WEB, run, tempDir, nativeExe } from './support.mjs';

export const RATE = 25175000 / 359200;
export const PAGE = pathToFileURL(join(WEB, 'zorvex.html')).href;
const WHOLE_SHOW_KEY = 4845;  // the recorder's key at the end of the first pass
const WHOLE_SHOW_FRAMES = 4909;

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

// What the page says it made: frames, seconds and codec, and the container
// and ffprobe's name of the codec that go with it.
const CODECS = { 'H.264': ['mp4', 'h264'], VP9: ['webm', 'vp9'], VP8: ['webm', 'vp8'] };
export function promised(said) {
  const m = /^(\d+) frames, ([\d.]+) s, (H\.264|VP9|VP8)\.$/.exec(said);
  assert.ok(m, `the page says: ${said}`);
  return { frames: +m[1], seconds: m[2], codec: m[3], container: CODECS[m[3]][0], probed: CODECS[m[3]][1] };
}

// No H.264 encoder offered (a document without any, such as a tab's first
// blank one, is left alone); `codecs` the ones refused.
export const refuse = (codecs) => `if (window.VideoEncoder) {
  const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  VideoEncoder.isConfigSupported = (c) => ${codecs}.test(c.codec) ? Promise.resolve({ supported: false, config: c }) : supported(c);
}`;

export const decodesWhole = (file) => {
  const decoded = run('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-f', 'null', '-']);
  assert.deepEqual([decoded.code, decoded.err], [0, ''], 'ffmpeg decodes every frame without a complaint');
};

// The player with its video control, `setup` run before the page's own
// script, its downloads going to a folder of the test's own.
export const openPlayer = async (browser, url, setup) => {
  const page = await browser.player(url, { setup, downloads: tempDir(`video-downloads-${browser.name}`) });
  await page.untilVideo();
  return page;
};

// How the browser's own video element shows the file the page offers:
// its picture's size and how many seconds long it is.
const shownBy = (page) => page.eval(`(async () => {
  const v = document.createElement('video');
  v.muted = true;
  v.src = document.querySelector('.zv a').href;
  await new Promise((ok, fail) => { v.onloadedmetadata = ok; v.onerror = () => fail(new Error('the video element cannot play it')); });
  return { width: v.videoWidth, height: v.videoHeight, duration: v.duration };
})()`);

// The file a page made of the show (the first `seconds`, or all of it):
// what the page said it made, the native recording's size and shape,
// the rate, whole parameter sets, frames like the native dumps, and 4:3
// with the right length in the browser's own video element.
export async function checkVideo(browser, page, file, seconds) {
  const said = promised(await line(page));
  const frames = seconds ? Math.round(seconds * RATE) : WHOLE_SHOW_FRAMES;
  assert.equal(said.frames, frames);
  if (seconds) assert.equal(said.seconds, seconds.toFixed(1));
  else assert.equal(said.seconds, '70.0');
  assert.equal(basename(file), `zorvex-presents-zorvex-a-little.${said.container}`);

  const got = probe(file);
  const native = nativeRecording(`part.${said.container}`, seconds ? ['--max-frames', String(frames)] : []);
  const want = probe(native);
  assert.equal(got.codec_name, said.probed);
  assert.deepEqual([got.width, got.height, got.sample_aspect_ratio, got.display_aspect_ratio, got.nb_read_packets],
    [want.width, want.height, '5:6', '4:3', frames]);
  assert.equal(want.nb_read_packets, frames, 'the native recording\'s frames');
  if (said.container === 'mp4') assert.equal(got.r_frame_rate, want.r_frame_rate);
  assert.ok(Math.abs(eval(got.avg_frame_rate) - RATE) < (said.container === 'mp4' ? 1e-9 : 0.05),
    `rate ${got.avg_frame_rate}`);
  // The shape is in H.264's own parameter set too, as libx264 writes it
  // for the native recording (Firefox reads it there, not from the MP4 track).
  if (said.probed === 'h264')
    for (const f of [file, native]) assert.deepEqual(spsShape(f), [255, 5, 6], `${f}: the SPS's pixel shape`);
  decodesWhole(file);
  const at = seconds ? [181, 200] : [250, 2000];
  const dumps = nativeDumps(`${WHOLE_SHOW_KEY}:space`, at);
  for (const n of at) {
    const psnr = brightnessPsnr(file, n, dumps);
    assert.ok(psnr >= 35, `${said.codec} frame ${n}: ${psnr} dB`);
  }

  const shown = await shownBy(page);
  assert.equal(shown.width / shown.height, 4 / 3, `${browser.name} shows ${shown.width} x ${shown.height}`);
  // chromium keeps the width and stretches the height: 960 x 720.
  if (browser.chromium) assert.deepEqual([shown.width, shown.height], [960, 720]);
  assert.ok(Math.abs(shown.duration - frames / RATE) < 0.05, `duration ${shown.duration}`);
  return said;
}

// The file's audio streams as ffprobe sees them, and its sound decoded as
// 48 kHz stereo: the samples (left and right interleaved) and the video's
// length in seconds beside them.
export function audioOf(file) {
  const r = run('ffprobe', ['-v', 'error', '-select_streams', 'a', '-show_entries',
    'stream=codec_name,sample_rate,channels', '-of', 'json', file]);
  assert.equal(r.code, 0, r.err);
  const streams = JSON.parse(r.out).streams;
  if (!streams.length) return { streams };
  const d = spawnSync('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-map', '0:a:0', '-f', 's16le', '-ac', '2',
    '-ar', '48000', '-'], { maxBuffer: 1 << 28 });
  assert.equal(d.status, 0, String(d.stderr));
  const bytes = d.stdout;
  return { streams, samples: new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1) };
}

// The loudness (RMS, of full scale) of each `seconds` of `samples`.
export function loudness(samples, seconds) {
  const step = Math.round(seconds * 48000) * 2, out = [];
  for (let at = 0; at + step <= samples.length; at += step) {
    let sum = 0;
    for (let i = at; i < at + step; ++i) sum += samples[i] * samples[i];
    out.push(Math.sqrt(sum / step) / 32768);
  }
  return out;
}

// How many samples `b` lags `a` (left channels, stereo interleaved): the
// shift within 50 ms that lines up a fifth of a second from 1 s best.
export function lag(a, b) {
  const from = 48000, n = 9600, most = 2400;
  let best = -Infinity, at = 0;
  for (let d = -most; d <= most; ++d) {
    let sum = 0;
    for (let i = from; i < from + n; ++i) sum += a[2 * i] * b[2 * (i + d)];
    if (sum > best) [best, at] = [sum, d];
  }
  return at;
}

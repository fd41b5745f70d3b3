// "Save as video" for chats in each browser, through the control: the
// whole show in at most 8 MB, every retrace a frame, 640 x 400 shown at
// 4:3, and every frame of the picture's mode at 33 dB or more against the
// native dumps (each PC pixel 2 x 2). (A file of its own: the whole show.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeClean, run, tempDir, nativeExe } from './support.mjs';
import { PAGE, RATE, click, line, openPlayer, probe, promised, decodesWhole } from './video_check.mjs';
import { inBrowsers } from './browser.mjs';

const WHOLE_SHOW_KEY = 4845;  // the recorder's key at the end of the first pass
const WHOLE_SHOW_FRAMES = 4909;
const MOST_BYTES = 8e6;
const FIRST_PICTURE_FRAME = 14;  // the first retrace of mode 13h; before it the DOS screen
const LAST_PICTURE_FRAME = WHOLE_SHOW_FRAMES;  // the fade's last; text mode comes after

// The brightness PSNR of every frame from `first` to `last` of the video
// against the native dumps, scaled 2 x 2: the worst and the mean.
function psnrs(video, first, last) {
  const dumps = tempDir('chat-dumps');
  const frames = Array.from({ length: last - first + 1 }, (_, i) => first + i);
  const r = run(nativeExe(), ['--headless', '--keys', `${WHOLE_SHOW_KEY}:space`, '--frames', frames.join(','),
    '--dump-frames', dumps]);
  assert.equal(r.code, 0, r.err);
  const stats = join(dumps, 'psnr.txt');
  // Both sides on one clock of a frame a tick, so that frame n meets dump n.
  const p = run('ffmpeg', ['-v', 'error', '-nostdin', '-i', video, '-framerate', '70', '-start_number', String(first), '-i',
    join(dumps, 'frame-%06d.png'), '-lavfi',
    `[0]select=gte(n\\,${first - 1}),settb=1/70,setpts=N,format=rgb24,format=gray[a];` +
    `[1]scale=640:400:flags=neighbor,settb=1/70,setpts=N,format=rgb24,format=gray[b];[a][b]psnr=stats_file=${stats}`,
    '-frames:v', String(frames.length), '-f', 'null', '-'], { timeout: 300000 });
  assert.equal(p.code, 0, p.err);
  const ys = readFileSync(stats, 'utf8').trim().split('\n').map((l) => /psnr_y:(\S+)/.exec(l)[1])
    .map((v) => (v === 'inf' ? Infinity : +v));
  assert.equal(ys.length, frames.length, 'a PSNR for every frame');
  const finite = ys.filter(Number.isFinite);
  return { worst: Math.min(...ys), at: frames[ys.indexOf(Math.min(...ys))],
    mean: finite.reduce((a, b) => a + b, 0) / finite.length };
}

inBrowsers('the video for chats', (browser) => {
  test('the whole show for chats: at most 8 MB, every frame, 4:3, 33 dB and more against the native dumps', async (t) => {
    const page = await openPlayer(browser, PAGE);
    await page.z.untilFrame(30);
    await click(page, '.zv-open');
    await page.eval('(document.querySelector(".zv-chats").click(), 1)');
    await click(page, '.zv-start');
    const file = await page.downloaded(() => line(page), 240000);
    const said = promised(await line(page));
    assert.equal(said.frames, WHOLE_SHOW_FRAMES);
    const got = probe(file);
    assert.deepEqual([got.codec_name, got.width, got.height, got.sample_aspect_ratio, got.display_aspect_ratio,
      got.nb_read_packets], [said.probed, 640, 400, '5:6', '4:3', WHOLE_SHOW_FRAMES]);
    if (browser.chromium) assert.equal(got.codec_name, 'h264', 'an MP4 that chats play');
    if (said.container === 'mp4') assert.ok(Math.abs(eval(got.avg_frame_rate) - RATE) < 1e-9, got.avg_frame_rate);
    decodesWhole(file);
    const bytes = readFileSync(file).length;
    assert.ok(bytes <= MOST_BYTES, `${bytes} bytes`);
    const q = psnrs(file, FIRST_PICTURE_FRAME, LAST_PICTURE_FRAME);
    t.diagnostic(`${browser.name}: ${said.codec}, ${(bytes / 1e6).toFixed(2)} MB, ${WHOLE_SHOW_FRAMES} frames, ` +
      `PSNR mean ${q.mean.toFixed(2)} dB, worst ${q.worst.toFixed(2)} dB (frame ${q.at})`);
    assert.ok(q.worst >= 33, `frame ${q.at}: ${q.worst} dB`);
    await page.z.untilState('running');
    await closeClean(page, 'making the whole show\'s video for chats');
  });
});

// "Save as video" in headless chromium: the control makes a video of the
// show on the virtual clock, and ffprobe finds in it the native recorder's
// frame count, rate and 4:3 shape for the same key script; its frames look
// like the native frame dumps; chromium's own video element shows it at
// 4:3; WebM where no H.264 encoder is offered; cancel; a browser without a
// video encoder; the maker page's control.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { WEB, run, tempDir, closeClean, launchChromium } from './support.mjs';
import { RATE, click, line, downloaded as downloadedInto, probe, shape, nativeRecording, nativeDumps, brightnessPsnr, spsShape,
  cancelThenMakeAgain } from './video_check.mjs';

const PAGE = join(WEB, 'zorvex.html');
const WHOLE_SHOW_KEY = 4845;  // the recorder's key at the end of the first pass
let browser;

before(async () => {
  browser = await launchChromium('the video');
});
after(async () => { await browser?.close(); });

// The page, with `setup` (script run before the page's own, in a block of
// its own: the page's script has short top-level names) and downloads going
// to a folder of the test's own.
async function open(url, setup = '') {
  const page = await browser.newPage();
  if (setup) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `{${setup}}` });
  const downloads = tempDir('video-downloads');
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.goto(url);
  await page.until('window.zorvex && zorvex.state !== "loading" && window.zorvexVideo');
  page.downloads = downloads;
  return page;
}


// The one file the page downloaded, once it is complete.
const downloaded = (page, timeoutMs) => downloadedInto(page.downloads, () => line(page), timeoutMs);

// How chromium's video element shows a file: its picture's size and how
// many seconds long it is. (The page is a file too, so it may load one.)
async function shownBy(page, file) {
  return page.eval(`(async () => {
    const v = document.createElement('video');
    v.muted = true;
    v.src = ${JSON.stringify(pathToFileURL(file).href)};
    await new Promise((ok, fail) => { v.onloadedmetadata = ok; v.onerror = () => fail(new Error('the video element cannot play it')); });
    return { width: v.videoWidth, height: v.videoHeight, duration: v.duration };
  })()`);
}

test('the whole show through the control: the native recording\'s frames, rate and 4:3, frames like the native dumps', async () => {
  const page = await open(pathToFileURL(PAGE).href);
  await page.until('zorvex.frame > 30');  // the show plays in real time
  await click(page, '.zv-open');
  assert.equal(await page.eval('document.querySelector(".zv-panel").hidden'), false);
  await click(page, '.zv-start');
  await page.until('document.querySelector(".zv progress").max > 1', 60000);  // counted
  const file = await downloaded(page, 240000);
  assert.match(file, /\.mp4$/);
  assert.match(await line(page), /^4909 frames, 70\.0 s, H\.264\.$/);
  // Then the show plays again from its start.
  await page.until('zorvex.state === "running" && zorvex.frame > 5', 20000);

  const native = nativeRecording('whole.mp4', []);
  const got = probe(file), want = probe(native);
  assert.equal(got.codec_name, 'h264');
  assert.deepEqual(shape(got), shape(want));
  assert.deepEqual([got.sample_aspect_ratio, got.display_aspect_ratio, got.nb_read_packets], ['5:6', '4:3', 4909]);
  assert.ok(Math.abs(eval(got.avg_frame_rate) - RATE) < 1e-9, `rate ${got.avg_frame_rate}`);

  // The shape is in H.264's own parameter set too, as libx264 writes it
  // for the native recording (Firefox reads it there, not from the MP4 track).
  for (const f of [file, native]) assert.deepEqual(spsShape(f), [255, 5, 6], `${f}: the SPS's pixel shape`);
  const dumps = nativeDumps(`${WHOLE_SHOW_KEY}:space`, [250, 2000]);
  for (const n of [250, 2000]) {
    const psnr = brightnessPsnr(file, n, dumps);
    assert.ok(psnr >= 35, `frame ${n}: ${psnr} dB`);
  }
  const shown = await shownBy(page, file);
  // Chromium keeps the width and stretches the height: 960 x 720, 4:3.
  assert.deepEqual([shown.width, shown.height], [960, 720], 'chromium shows 960 x 600 at 5:6 as 4:3');
  assert.ok(Math.abs(shown.duration - 4909 / RATE) < 0.05, `duration ${shown.duration}`);
  await closeClean(page, 'making the whole show\'s video');
});

test('N seconds as WebM where no H.264 is offered; the seconds typed stay out of the show; Share gives the file', async () => {
  // This browser offers no H.264 encoder, and a share sheet that keeps what it is given.
  const setup = `
    const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
    VideoEncoder.isConfigSupported = (c) => c.codec.startsWith('avc1') ? Promise.resolve({ supported: false, config: c }) : supported(c);
    window.shared = [];
    navigator.canShare = (d) => !!d.files;
    navigator.share = async (d) => { window.shared.push(d.files.map((f) => [f.name, f.type, f.size])); };`;
  const page = await open(pathToFileURL(PAGE).href, setup);
  await page.until('zorvex.frame > 30');
  await click(page, '.zv-open');
  await page.eval('document.querySelector(".zv input[type=number]").focus(), document.querySelector(".zv input[type=number]").select(), 1');
  await page.key('Digit3', { key: '3', text: '3', keyCode: 51 });
  assert.equal(await page.eval('zorvex.state'), 'running', 'a key typed into the control does not end the show');
  assert.equal(await page.eval('document.querySelector(".zv input[type=number]").value'), '3');
  assert.equal(await page.eval('document.querySelector(".zv input[value=seconds]").checked'), true);
  await click(page, '.zv-start');
  const file = await downloaded(page);
  assert.match(file, /\.webm$/);
  const frames = Math.round(3 * RATE);
  assert.match(await line(page), new RegExp(`^${frames} frames, 3\\.0 s, VP9\\.$`));

  const native = nativeRecording('three.webm', ['--max-frames', String(frames)]);
  const got = probe(file), want = probe(native);
  assert.equal(got.codec_name, 'vp9');
  assert.deepEqual([got.width, got.height, got.sample_aspect_ratio, got.display_aspect_ratio, got.nb_read_packets],
    [want.width, want.height, want.sample_aspect_ratio, want.display_aspect_ratio, want.nb_read_packets]);
  const shown = await shownBy(page, file);
  assert.deepEqual([shown.width, shown.height], [960, 720]);

  await click(page, '.zv-share');
  await page.until('window.shared.length === 1');
  const [[name, type, size]] = (await page.eval('window.shared'))[0];
  // The file saved, named after the page's title, the first words of the intro's text.
  assert.deepEqual([name, type, size], [basename(file), 'video/webm', statSync(file).size]);
  assert.equal(name, 'zorvex-presents-zorvex-a-little.webm');
  await closeClean(page, 'making a WebM video and sharing it');
});

test('Cancel stops the video: nothing saved, one line, and the show plays again', async () => {
  const page = await open(pathToFileURL(PAGE).href + '#keys=100:space');  // a show that has ended
  await cancelThenMakeAgain(page);
  await closeClean(page, 'cancelling a video');
});

test('a Baseline-profile H.264 encoder gets the pixel shape in its SPS too, and the file decodes whole', async () => {
  const setup = `
    const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
    VideoEncoder.isConfigSupported = (c) => /^avc1\\.(64|4d)/.test(c.codec) ? Promise.resolve({ supported: false, config: c }) : supported(c);`;
  const page = await open(pathToFileURL(PAGE).href + '#clock=virtual', setup);
  const v = await page.eval(`zorvexVideo.make({ seconds: 1 }).then(async (v) => {
    const bytes = new Uint8Array(await v.blob.arrayBuffer());
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { codec: v.codec, data: btoa(s) };
  })`);
  assert.equal(v.codec, 'avc1.42e028');
  const file = join(page.downloads, 'baseline.mp4');
  writeFileSync(file, Buffer.from(v.data, 'base64'));
  assert.deepEqual(spsShape(file), [255, 5, 6]);
  const decoded = run('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-f', 'null', '-']);
  assert.deepEqual([decoded.code, decoded.err], [0, ''], 'ffmpeg decodes every frame without a complaint');
  assert.equal(probe(file).nb_read_packets, Math.round(RATE));
  await closeClean(page, 'making a Baseline-profile video');
});

test('a browser that cannot encode: one line beside the control, and the show plays on', async () => {
  const cases = [
    { what: 'no WebCodecs', setup: 'delete window.VideoEncoder;', atOnce: true, line: /has no video encoder/ },
    { what: 'none of the codecs', setup: 'VideoEncoder.isConfigSupported = async (c) => ({ supported: false, config: c });',
      atOnce: false, line: /encodes none of H\.264, VP9 or VP8/ },
  ];
  for (const c of cases) {
    const page = await open(pathToFileURL(PAGE).href, c.setup);
    await click(page, '.zv-open');
    if (c.atOnce) {
      assert.equal(await page.eval('document.querySelector(".zv-start").disabled'), true, c.what);
    } else {
      await click(page, '.zv-start');
      await page.until('document.querySelector(".zv-start").disabled === false && document.querySelector(".zv-line").textContent !== "Counting the frames…"');
    }
    const said = await line(page);
    assert.match(said, c.line, c.what);
    assert.equal(said.split('\n').length, 1, c.what);
    assert.equal(await page.eval('zorvex.state'), 'running', c.what);
    const before = await page.eval('zorvex.frame');
    await page.until(`zorvex.frame > ${before}`);
    await closeClean(page, c.what);
  }
});

test('the maker page\'s control makes the video of the intro being made', async () => {
  const page = await browser.newPage();
  const downloads = tempDir('video-downloads');
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  page.downloads = downloads;
  await page.goto(pathToFileURL(join(WEB, 'zorvex-maker.html')).href);
  await page.until('window.zorvexMaker && zorvexMaker.state.ready && document.querySelector("#output-video .zv-start")', 30000);
  assert.equal(await page.eval('document.querySelector("#output-video .zv-open")'), null, 'the panel is open');
  await page.eval('document.querySelector(".zv input[value=seconds]").checked = true, document.querySelector(".zv input[type=number]").value = "2", 1');
  await click(page, '#output-video .zv-start');
  const file = await downloaded(page);
  const got = probe(file);
  assert.deepEqual([got.codec_name, got.nb_read_packets, got.display_aspect_ratio], ['h264', Math.round(2 * RATE), '4:3']);
  assert.equal(await page.eval('document.querySelectorAll("iframe:not(#preview)").length'), 0, 'the intro\'s frame is gone');
  await closeClean(page, 'making a video in the maker page');
});

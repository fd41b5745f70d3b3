// "Save as video" in headless firefox-esr, driven as a user drives it: the
// control, its seconds field typed into, the download. The file holds the
// frames and rate the page said it made, shown at 4:3 (by ffprobe and by
// Firefox's own video element), decodes without a complaint (its
// parameter sets whole) and its frames, in the colours its label says,
// look like the native frame dumps; the same for WebM; Cancel saves
// nothing, the show plays again and the next video is made whole; the
// maker page (served from 127.0.0.1) makes one too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Firefox } from './bidi.mjs';
import { WEB, run, tempDir, serve, closeClean } from './support.mjs';
import { RATE, click, line, downloaded, probe, nativeRecording, nativeDumps, brightnessPsnr, spsShape, cancelThenMakeAgain }
  from './video_check.mjs';

const PAGE = pathToFileURL(join(WEB, 'zorvex.html')).href;
let browser;

before(async () => {
  try {
    browser = await Firefox.launch();
  } catch (e) {
    throw new Error(`firefox-esr cannot start here, so its video cannot be tested: ${e.message}`);
  }
});
after(async () => { await browser?.close(); });

// The page, with `setup` (script run before the page's own) and its
// downloads going to a folder of the test's own.
async function open(hash = '', setup = '') {
  const page = await browser.newPage();
  if (setup) await page.beforeScripts(setup);
  page.downloads = tempDir('video-firefox-downloads');
  await browser.downloadTo(page.downloads);
  await page.goto(PAGE + hash);
  await page.until('window.zorvex && zorvex.state !== "loading" && window.zorvexVideo');
  return page;
}

// What the page says it made: frames, seconds and codec, and the container
// and ffprobe's name of the codec that go with it.
const CODECS = { 'H.264': ['mp4', 'h264'], VP9: ['webm', 'vp9'], VP8: ['webm', 'vp8'] };
function promised(said) {
  const m = /^(\d+) frames, ([\d.]+) s, (H\.264|VP9|VP8)\.$/.exec(said);
  assert.ok(m, `the page says: ${said}`);
  return { frames: +m[1], seconds: m[2], codec: m[3], container: CODECS[m[3]][0], probed: CODECS[m[3]][1] };
}

// The file a page made of the first `seconds` of the show: what the page
// said it made, the native recording's size and shape, the rate, whole
// parameter sets, the colours its label says (the frames like the native
// dumps), and 4:3 with the right length in Firefox's own video element.
async function checkVideo(page, file, seconds) {
  const said = promised(await line(page));
  const frames = Math.round(seconds * RATE);
  assert.deepEqual([said.frames, said.seconds], [frames, seconds.toFixed(1)]);
  assert.ok(file.endsWith(`/zorvex-presents-zorvex-a-little.${said.container}`), file);

  const got = probe(file);
  const want = probe(nativeRecording(`part.${said.container}`, ['--max-frames', String(frames)]));
  assert.equal(got.codec_name, said.probed);
  assert.deepEqual([got.width, got.height, got.sample_aspect_ratio, got.display_aspect_ratio, got.nb_read_packets],
    [want.width, want.height, '5:6', '4:3', frames]);
  assert.ok(Math.abs(eval(got.avg_frame_rate) - RATE) < (said.container === 'mp4' ? 1e-9 : 0.05),
    `rate ${got.avg_frame_rate}`);
  if (said.probed === 'h264') assert.deepEqual(spsShape(file), [255, 5, 6], 'the SPS\'s pixel shape');
  const decoded = run('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-f', 'null', '-']);
  assert.deepEqual([decoded.code, decoded.err], [0, ''], 'ffmpeg decodes every frame without a complaint');
  const dumps = nativeDumps('4845:space', [181, 200]);
  for (const n of [181, 200]) {
    const psnr = brightnessPsnr(file, n, dumps);
    assert.ok(psnr >= 35, `${said.codec} frame ${n}: ${psnr} dB`);
  }

  const shown = await page.eval(`(async () => {
    const v = document.createElement('video');
    v.muted = true;
    v.src = document.querySelector('.zv a').href;
    await new Promise((ok, fail) => { v.onloadedmetadata = ok; v.onerror = () => fail(new Error('the video element cannot play it')); });
    return { width: v.videoWidth, height: v.videoHeight, duration: v.duration };
  })()`);
  assert.equal(shown.width / shown.height, 4 / 3, `Firefox shows ${shown.width} x ${shown.height}`);
  assert.ok(Math.abs(shown.duration - frames / RATE) < 0.05, `duration ${shown.duration}`);
  return said;
}

test('firefox: four seconds typed into the control: the video it promised', async () => {
  const page = await open();
  await page.until('zorvex.frame > 30');  // the show plays in real time
  await click(page, '.zv-open');
  await page.eval('document.querySelector(".zv input[type=number]").focus(), document.querySelector(".zv input[type=number]").select(), 1');
  await page.key('4');
  assert.equal(await page.eval('zorvex.state'), 'running', 'a key typed into the control does not end the show');
  assert.equal(await page.eval('document.querySelector(".zv input[type=number]").value'), '4');
  assert.equal(await page.eval('document.querySelector(".zv input[value=seconds]").checked'), true);
  await click(page, '.zv-start');
  await checkVideo(page, await downloaded(page.downloads, () => line(page), 240000), 4);
  await page.until('zorvex.state === "running"', 20000);  // the show plays again
  await closeClean(page, 'making a video in Firefox');
});

test('firefox: WebM where no H.264 is offered, in the colours its label says', async () => {
  // (A document without the encoder, such as a tab's first blank one, is left alone.)
  const page = await open('', `if (window.VideoEncoder) {
    const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
    VideoEncoder.isConfigSupported = (c) => c.codec.startsWith('avc1') ? Promise.resolve({ supported: false, config: c }) : supported(c);
  }`);
  await click(page, '.zv-open');
  await page.eval('document.querySelector(".zv input[value=seconds]").checked = true, document.querySelector(".zv input[type=number]").value = "3", 1');
  await click(page, '.zv-start');
  const said = await checkVideo(page, await downloaded(page.downloads, () => line(page), 240000), 3);
  assert.equal(said.container, 'webm');
  await closeClean(page, 'making a WebM video in Firefox');
});

test('firefox: Cancel stops the video: nothing saved, one line, the show plays again, the next video is whole', async () => {
  const page = await open('#keys=100:space');  // a show that has ended
  await cancelThenMakeAgain(page);
  await closeClean(page, 'cancelling a video in Firefox');
});

test('firefox: the maker page\'s control makes the video of the intro being made', async () => {
  const server = await serve(WEB);
  try {
    const page = await browser.newPage();
    page.downloads = tempDir('video-firefox-downloads');
    await browser.downloadTo(page.downloads);
    await page.goto(`${server.url}zorvex-maker.html`);
    await page.until('window.zorvexMaker && zorvexMaker.state.ready && document.querySelector("#output-video .zv-start")', 30000);
    await page.eval('document.querySelector(".zv input[value=seconds]").checked = true, document.querySelector(".zv input[type=number]").value = "2", 1');
    await click(page, '#output-video .zv-start');
    const file = await downloaded(page.downloads, () => line(page));
    const said = promised(await line(page));
    const got = probe(file);
    assert.deepEqual([got.codec_name, got.nb_read_packets, got.display_aspect_ratio], [said.probed, Math.round(2 * RATE), '4:3']);
    const decoded = run('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-f', 'null', '-']);
    assert.deepEqual([decoded.code, decoded.err], [0, ''], 'ffmpeg decodes every frame without a complaint');
    assert.equal(await page.eval('document.querySelectorAll("iframe:not(#preview)").length'), 0, 'the intro\'s frame is gone');
    await closeClean(page, 'making a video in the maker page in Firefox');
  } finally {
    await server.close();
  }
});

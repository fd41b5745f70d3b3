// "Save as video" in each browser, driven as a user drives it: the
// control, its seconds field typed into, the download. The file holds the
// frames and rate the page said it made (the native recorder's for the
// whole show), at the native recording's size and 4:3 shape (by ffprobe
// and by the browser's own video element), decodes without a complaint
// (its parameter sets whole, the pixel shape in H.264's SPS) and its
// frames, in the colours its label says, look like the native frame
// dumps; WebM where no H.264 encoder is offered, and Share gives the file;
// Cancel saves nothing, the show plays again and the next video is whole;
// a Baseline-profile encoder; a browser without a video encoder; the maker
// page's control.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { WEB, run, tempDir, serve, closeClean } from './support.mjs';
import { RATE, click, line, probe, nativeRecording, nativeDumps, brightnessPsnr, spsShape } from './video_check.mjs';
import { inBrowsers } from './browser.mjs';

const PAGE = pathToFileURL(join(WEB, 'zorvex.html')).href;
const WHOLE_SHOW_KEY = 4845;  // the recorder's key at the end of the first pass
const WHOLE_SHOW_FRAMES = 4909;

// What the page says it made: frames, seconds and codec, and the container
// and ffprobe's name of the codec that go with it.
const CODECS = { 'H.264': ['mp4', 'h264'], VP9: ['webm', 'vp9'], VP8: ['webm', 'vp8'] };
function promised(said) {
  const m = /^(\d+) frames, ([\d.]+) s, (H\.264|VP9|VP8)\.$/.exec(said);
  assert.ok(m, `the page says: ${said}`);
  return { frames: +m[1], seconds: m[2], codec: m[3], container: CODECS[m[3]][0], probed: CODECS[m[3]][1] };
}

// No H.264 encoder offered (a document without any, such as a tab's first
// blank one, is left alone); `codecs` the ones refused.
const refuse = (codecs) => `if (window.VideoEncoder) {
  const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  VideoEncoder.isConfigSupported = (c) => ${codecs}.test(c.codec) ? Promise.resolve({ supported: false, config: c }) : supported(c);
}`;

const decodesWhole = (file) => {
  const decoded = run('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-f', 'null', '-']);
  assert.deepEqual([decoded.code, decoded.err], [0, ''], 'ffmpeg decodes every frame without a complaint');
};

inBrowsers('the video', (browser) => {
  // The player with its video control, `setup` run before the page's own
  // script, its downloads going to a folder of the test's own.
  const open = async (url, setup) => {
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
  async function checkVideo(page, file, seconds) {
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

  test('the whole show through the control: the native recording\'s frames, rate and 4:3, frames like the native dumps', async () => {
    const page = await open(PAGE);
    await page.z.untilFrame(30);  // the show plays in real time
    await click(page, '.zv-open');
    assert.equal(await page.eval('document.querySelector(".zv-panel").hidden'), false);
    await click(page, '.zv-start');
    await page.until('document.querySelector(".zv progress").max > 1', 60000);  // counted
    const file = await page.downloaded(() => line(page), 240000);
    const said = await checkVideo(page, file, 0);
    if (browser.chromium) assert.equal(said.codec, 'H.264');
    // Then the show plays again from its start.
    await page.z.until('state === "running" && window.zorvex.frame > 5', 20000);
    await closeClean(page, 'making the whole show\'s video');
  });

  test('N seconds typed as WebM where no H.264 is offered; the seconds typed stay out of the show; Share gives the file', async () => {
    // A share sheet that keeps what it is given.
    const setup = `${refuse('/^avc1/')}
      window.shared = [];
      navigator.canShare = (d) => !!d.files;
      navigator.share = async (d) => { window.shared.push(d.files.map((f) => [f.name, f.type, f.size])); };`;
    const page = await open(PAGE, setup);
    await page.z.untilFrame(30);
    await click(page, '.zv-open');
    await page.eval('document.querySelector(".zv input[type=number]").focus(), document.querySelector(".zv input[type=number]").select(), 1');
    await page.key('Digit3');
    assert.equal(await page.z.state(), 'running', 'a key typed into the control does not end the show');
    assert.equal(await page.eval('document.querySelector(".zv input[type=number]").value'), '3');
    assert.equal(await page.eval('document.querySelector(".zv input[value=seconds]").checked'), true);
    await click(page, '.zv-start');
    const file = await page.downloaded(() => line(page));
    const said = await checkVideo(page, file, 3);
    assert.equal(said.container, 'webm');
    if (browser.chromium) assert.equal(said.codec, 'VP9');

    await click(page, '.zv-share');
    await page.until('window.shared.length === 1');
    const [[name, type, size]] = (await page.eval('window.shared'))[0];
    // The file saved, named after the page's title, the first words of the intro's text.
    assert.deepEqual([name, type, size], [basename(file), 'video/webm', statSync(file).size]);
    await closeClean(page, 'making a WebM video and sharing it');
  });

  test('Cancel stops the video: nothing saved, one line, the show plays again, the next video is whole', async () => {
    const page = await open(`${PAGE}#keys=100:space`);  // a show that has ended
    await page.z.untilState('ended');
    await click(page, '.zv-open');
    await click(page, '.zv-start');
    await page.until('document.querySelector(".zv progress").value > 200', 60000);
    await click(page, '.zv-cancel');
    await page.until('document.querySelector(".zv-start").disabled === false');
    assert.equal(await line(page), 'Cancelled; no video.');
    assert.equal(await page.eval('document.querySelector(".zv progress").hidden'), true);
    await page.z.untilState('ended');
    assert.deepEqual(readdirSync(page.downloads), []);
    await page.eval('document.querySelector(".zv input[value=seconds]").checked = true, document.querySelector(".zv input[type=number]").value = "1", 1');
    await click(page, '.zv-start');
    const file = await page.downloaded(() => line(page));
    assert.equal(probe(file).nb_read_packets, Math.round(RATE));
    decodesWhole(file);
    await closeClean(page, 'cancelling a video');
  });

  test('a Baseline-profile H.264 encoder gets the pixel shape in its SPS too, and the file decodes whole', async () => {
    const page = await open(`${PAGE}#clock=virtual`, refuse('/^avc1\\.(64|4d)/'));
    const v = await page.makeVideo(1);
    assert.equal(v.codec, 'avc1.42e028');
    const file = join(page.downloads, 'baseline.mp4');
    writeFileSync(file, v.bytes);
    assert.deepEqual(spsShape(file), [255, 5, 6]);
    decodesWhole(file);
    assert.equal(probe(file).nb_read_packets, Math.round(RATE));
    await closeClean(page, 'making a Baseline-profile video');
  });

  test('a browser that cannot encode: one line beside the control, and the show plays on', async () => {
    const cases = [
      { what: 'no WebCodecs', setup: 'delete window.VideoEncoder;', atOnce: true, line: /has no video encoder/ },
      { what: 'none of the codecs', setup: refuse('/./'), atOnce: false, line: /encodes none of H\.264, VP9 or VP8/ },
    ];
    for (const c of cases) {
      const page = await open(PAGE, c.setup);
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
      assert.equal(await page.z.state(), 'running', c.what);
      await page.z.untilFrame(await page.z.frame());
      await closeClean(page, c.what);
    }
  });

  // The maker from a server on 127.0.0.1, and from file:// where the
  // browser lets a page of a file make one.
  for (const from of ['server', 'file'])
    test(`the maker page's control makes the video of the intro being made (from ${from === 'file' ? 'file://' : 'a server'})`, async () => {
      const server = await serve(WEB);
      try {
        const url = from === 'file' ? pathToFileURL(join(WEB, 'zorvex-maker.html')).href : `${server.url}zorvex-maker.html`;
        const page = await browser.maker(url, { downloads: tempDir(`video-downloads-${browser.name}`) });
        await page.until('document.querySelector("#output-video .zv-start")', 30000);
        assert.equal(await page.eval('document.querySelector("#output-video .zv-open")'), null, 'the panel is open');
        await page.eval('document.querySelector(".zv input[value=seconds]").checked = true, document.querySelector(".zv input[type=number]").value = "2", 1');
        await click(page, '#output-video .zv-start');
        const file = await page.downloaded(() => line(page));
        const said = promised(await line(page));
        const got = probe(file);
        assert.deepEqual([got.codec_name, got.nb_read_packets, got.display_aspect_ratio], [said.probed, Math.round(2 * RATE), '4:3']);
        if (browser.chromium) assert.equal(got.codec_name, 'h264');
        decodesWhole(file);
        assert.equal(await page.eval('document.querySelectorAll("iframe:not(#preview)").length'), 0, 'the intro\'s frame is gone');
        await closeClean(page, 'making a video in the maker page');
      } finally {
        await server.close();
      }
    });
});

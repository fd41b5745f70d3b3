// "Save as video" in each browser, driven as a user drives it: the
// control, its seconds field typed into, the download. N seconds as WebM
// where no H.264 encoder is offered, checked as video_check.mjs checks a
// video, and Share gives the file; Cancel saves nothing, the show plays
// again and the next video is whole; a Baseline-profile encoder; a browser
// without a video encoder; the maker page's control; an intro's tune as
// the video's sound. (The whole show's
// video is video_show.test.mjs, a test of its own, as long as these.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { NATIVE, SOURCE, WEB, run, tempDir, serve, closeClean } from './support.mjs';
import {
  RATE, PAGE, click, line, probe, spsShape, promised, refuse, decodesWhole, openPlayer, checkVideo, audioOf, loudness, lag,
  nativeRecording,
} from './video_check.mjs';
import { inBrowsers } from './browser.mjs';

const TUNE = join(SOURCE, 'assets', 'tunes', 'band-bounce.s3m');
// An intro with one of the project's tunes, as the packer makes its page.
function tunedPage() {
  const dir = tempDir('video-tune');
  const out = join(dir, 'tune.html');
  const r = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(SOURCE, 'assets', 'picture.gif'),
    '--text', join(SOURCE, 'assets', 'scroll.txt'), '--tune', TUNE,
    '--web', out, '--template', join(WEB, 'zorvex-page.html')]);
  assert.equal(r.code, 0, r.err);
  return pathToFileURL(out).href;
}
// The samples of one block of each codec the page may choose.
const BLOCK = { opus: 960, 'mp4a.40.2': 1024 };

inBrowsers('the video', (browser) => {
  const open = (url, setup) => openPlayer(browser, url, setup);

  // Beside the native recorder's sound of the same run (its AAC): the same
  // samples at the same frames, the fade of the end included.
  test('an intro\'s tune is the video\'s sound: as long as its frames, in step with the native recording\'s, fading with the picture; a silent intro\'s video has none', async () => {
    const tuned = tunedPage();
    const cases = [
      { what: 'the whole show ended by a key, MP4', url: tuned, tune: true, container: 'mp4', keys: '100:space' },
      { what: 'four seconds, WebM', url: tuned, tune: true, container: 'webm', seconds: 4, setup: refuse('/^avc1/') },
      { what: 'four seconds of an intro without a tune', url: PAGE, tune: false, container: 'mp4', seconds: 4 },
    ];
    for (const c of cases) {
      const page = await open(`${c.url}#clock=virtual`, c.setup);
      const v = await page.makeVideo(c.seconds ?? 0, c.keys);
      const file = join(page.downloads, `sound.${c.container}`);
      writeFileSync(file, v.bytes);
      decodesWhole(file);
      const frames = probe(file).nb_read_packets;
      const sound = audioOf(file);
      if (!c.tune) {
        assert.deepEqual([v.audio, sound.streams.length], ['', 0], c.what);
        await closeClean(page, c.what);
        continue;
      }
      assert.equal(v.note, '', c.what);
      if (c.container === 'webm') assert.equal(v.audio, 'opus', c.what);
      else assert.ok(v.audio in BLOCK, `${c.what}: ${v.audio}`);
      assert.deepEqual(sound.streams.map((s) => [s.codec_name, s.sample_rate, s.channels]),
        [[v.audio === 'opus' ? 'opus' : 'aac', '48000', 2]], c.what);
      // The frames' own share of samples, 684 or 685 a retrace, to within
      // the encoder's last block.
      const want = Math.floor(frames * 689664 / 1007), got = sound.samples.length / 2;
      assert.ok(Math.abs(got - want) <= BLOCK[v.audio], `${c.what}: ${got} samples for ${want}`);

      const args = c.keys ? ['--keys', c.keys] : ['--max-frames', String(frames)];
      const native = audioOf(nativeRecording(`sound.mp4`, [...args, '--tune', TUNE])).samples;
      assert.equal(lag(native, sound.samples), 0, `${c.what}: the samples line up with the native recording's`);
      // Loud throughout, about as loud as the native recording's at every
      // tenth of a second (Opus and AAC keep a tune's highest notes
      // differently: up to an eighth apart), and down with the picture at
      // the end of the fade.
      const loud = loudness(sound.samples, 0.1), nativeLoud = loudness(native, 0.1);
      const until = Math.min(loud.length, nativeLoud.length) - 1;
      for (let i = 0; i < until; ++i) {
        assert.ok(Math.abs(loud[i] - nativeLoud[i]) < 0.15 * nativeLoud[i] + 0.005,
          `${c.what}: at ${i / 10} s ${loud[i]} against ${nativeLoud[i]}`);
        if (!c.keys || i < until - 10) assert.ok(loud[i] > 0.05, `${c.what}: at ${i / 10} s ${loud[i]}`);
      }
      if (c.keys) assert.ok(loud[loud.length - 1] < 0.1 * loud[0], `${c.what}: the end of the fade ${loud.at(-1)}`);
      await closeClean(page, c.what);
    }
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
    const said = await checkVideo(browser, page, file, 3);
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

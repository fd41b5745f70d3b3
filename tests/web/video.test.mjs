// "Save as video" in each browser, driven as a user drives it: the
// control, its seconds field typed into, the download. N seconds as WebM
// where no H.264 encoder is offered, checked as video_check.mjs checks a
// video, and Share gives the file; Cancel saves nothing, the show plays
// again and the next video is whole; a Baseline-profile encoder; a browser
// without a video encoder; the maker page's control. (The whole show's
// video is video_show.test.mjs, a test of its own, as long as these.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { WEB, tempDir, serve, closeClean } from './support.mjs';
import {
  RATE, PAGE, click, line, probe, spsShape, promised, refuse, decodesWhole, openPlayer, checkVideo,
} from './video_check.mjs';
import { inBrowsers } from './browser.mjs';

inBrowsers('the video', (browser) => {
  const open = (url, setup) => openPlayer(browser, url, setup);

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

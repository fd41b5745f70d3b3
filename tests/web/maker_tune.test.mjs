// The maker with a tune, in each browser: one of our own tunes chosen goes
// into the preview (its loudspeaker), the downloaded page is byte for byte
// zorvex-pack --tune --web's and plays the same samples, the link says it
// cannot carry the tune; a module file the player refuses gets one line and
// the tune before stays; "No tune" takes it out again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { SOURCE, NATIVE, WEB, run, tempDir, serve, closeClean } from './support.mjs';
import { inBrowsers } from './browser.mjs';

const TUNE = join(SOURCE, 'assets', 'tunes', 'star-drift.xm');
const PREVIEW = 'document.getElementById("preview").contentWindow';

function packNative(dir, tune) {
  const args = ['--picture', join(SOURCE, 'assets', 'picture.gif'), '--text', join(SOURCE, 'assets', 'scroll.txt'),
    ...(tune ? ['--tune', tune] : []), '--web', join(dir, 'zorvex.html'), '--template', join(WEB, 'zorvex-page.html')];
  const r = run(join(NATIVE, 'zorvex-pack'), args);
  assert.equal(r.code, 0, r.err);
  return readFileSync(join(dir, 'zorvex.html'));
}

inBrowsers('the maker with a tune', (browser) => {
  const work = tempDir(`maker-tune-${browser.name}`);
  let server;
  before(async () => { server = await serve(WEB); });
  after(() => server?.close());

  const line = (page) => page.eval('zorvexMaker.state.lines.tune');
  async function choose(page, value) {
    const before = await page.eval('zorvexMaker.state.lines.tune?.text ?? ""');
    await page.p.select('#tune', value);
    await page.until(`zorvexMaker.state.lines.tune && zorvexMaker.state.lines.tune.text !== ${JSON.stringify(before)} ` +
      '&& !/^Reading/.test(zorvexMaker.state.lines.tune.text)', 20000);
    return line(page);
  }

  test('our tune chosen: the preview plays it, the page is zorvex-pack\'s, the link goes without it', async () => {
    const downloads = tempDir(`maker-tune-downloads-${browser.name}`);
    const page = await browser.maker(`${server.url}zorvex-maker.html`, { downloads, width: 1280, height: 960 });
    const options = await page.eval('Array.from(document.querySelectorAll("#tune option"), (o) => o.textContent)');
    assert.deepEqual(options, ['No tune', 'Band bounce (S3M)', 'Evening grid (MOD)', 'Star drift (XM)',
      'Choose a module file…']);
    const said = await choose(page, '2');
    assert.equal(said.kind, 'good', said.text);
    assert.equal(said.text, 'Star drift (XM): XM \'zorvex: star drift\', 6 channels, 48.0 s, 26514 bytes. ' +
      'The preview\'s loudspeaker plays it.');

    // The preview is the page with the tune, asked to sound at once.
    await page.until(`${PREVIEW}.zorvex && ${PREVIEW}.zorvex.sound && ${PREVIEW}.zorvex.sound().rendered > 0`, 30000);
    assert.match(await page.eval(`${PREVIEW}.location.hash`), /sound=on/);
    assert.equal(await page.eval(`!!${PREVIEW}.document.getElementById("sound")`), true, 'its loudspeaker');
    await page.screenshot(join(work, 'maker-with-tune.png'));

    await page.eval('document.getElementById("download").scrollIntoView({ block: "center" })');
    await page.eval('document.getElementById("download").scrollIntoView({ block: "center" })');
    await page.click(...await page.centre('#download'));
    const saved = readFileSync(await page.downloaded());
    const native = packNative(work, TUNE);
    assert.ok(saved.equals(native), `the downloaded page (${saved.length} bytes) is zorvex-pack --tune --web's ` +
      `(${native.length} bytes)`);
    assert.match((await page.eval('zorvexMaker.state.lines.link')).text, /without its tune: a link cannot carry the tune \(26514 bytes\)/);
    const linked = await page.maker.link();
    const player = await browser.player(`${linked}&clock=virtual&keys=300:space`);
    await player.z.runTo(1e9);
    assert.equal((await player.eval('zorvex.sound()')).tune, false, 'the link plays without the tune');
    await closeClean(player, 'the link of an intro with a tune');

    // The page saved plays the tune's samples as the native player does.
    writeFileSync(join(work, 'saved.html'), saved);
    const own = await serve(work);
    const exe = join(work, 'zorvex.exe');
    assert.equal(run(join(NATIVE, 'zorvex-pack'), ['--picture', join(SOURCE, 'assets', 'picture.gif'), '--text',
      join(SOURCE, 'assets', 'scroll.txt'), '--tune', TUNE, '--out', exe]).code, 0);
    const hash = run(exe, ['--headless', '--keys', '300:space', '--audio-hash'], { cwd: work }).out.trim();
    const played = await browser.player(`${own.url}saved.html#clock=virtual&keys=300:space`);
    await played.z.runTo(1e9);
    await played.until('zorvex.sound().loaded', 20000);
    const s = await played.eval('zorvex.sound()');
    assert.equal(`audio ${s.rendered} ${s.crc.toString(16).padStart(8, '0')}`, hash);
    await closeClean(played, 'the saved page with its tune');
    await own.close();
    await closeClean(page, 'making an intro with a tune');
  });

  test('a module the player refuses gets one line, the tune before stays; No tune takes it out', async () => {
    const page = await browser.maker(`${server.url}zorvex-maker.html`);
    assert.equal((await choose(page, '0')).kind, 'good');
    const bad = join(work, 'broken.xm');
    writeFileSync(bad, Buffer.concat([readFileSync(TUNE).subarray(0, 400)]));
    const before = await page.eval('Array.from(zorvexMaker.introBytes()).length');
    const field = await page.p.$('#tune-file');
    await field.uploadFile(bad);
    await page.until('/broken\\.xm cannot be played/.test(zorvexMaker.state.lines.tune.text)', 20000);
    const said = await line(page);
    assert.equal(said.kind, 'bad');
    assert.doesNotMatch(said.text, /\n/);
    assert.equal(await page.eval('zorvexMaker.state.tune.name'), 'Band bounce (S3M)');
    assert.equal(await page.eval('document.getElementById("tune").value'), '0');
    assert.equal(await page.eval('Array.from(zorvexMaker.introBytes()).length'), before);

    await choose(page, '');
    assert.equal(await page.eval('zorvexMaker.state.tune'), null);
    const page0 = Buffer.from(await page.eval('new TextDecoder().decode(zorvexMaker.pageBytes())'));
    assert.ok(page0.equals(packNative(tempDir(`maker-untuned-${browser.name}`), null)), 'without a tune: the plain page');
    await closeClean(page, 'refusing a module');
  });
});

// Short links in each browser, with a real zorvex-share on 127.0.0.1 (its
// own SQLite in a temporary folder, started and stopped here) serving the
// pages: the maker's short link and its QR code (read back by zbarimg from
// the PNG it downloads, and from its SVG drawn by the browser) play the
// frames of the native dumps of the same intro; the packer opens the
// maker's seal and the player plays the packer's short link; deleted, it
// is gone. Each failure is one line where the show would be, and no page
// asks anything of a server but the player of a short link, once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createDecipheriv } from 'node:crypto';
import { createServer } from 'node:http';
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { SOURCE, NATIVE, WEB, run, serve, tempDir, nativeExe, writePng, nativeFrames, assertSameFrame, closeClean } from './support.mjs';
import { inBrowsers, within } from './browser.mjs';

const FRAMES = [60, 150, 400];  // the DOS screen, the picture opening, the scroller
const KEYS = '3000:space';
const LINE = 'document.getElementById("end-text").textContent';

// zorvex-share on a free port of 127.0.0.1 serving `pages`, its database
// in a folder of its own; every line it logs is kept (one a request).
async function startShare(pages, options = []) {
  const dir = tempDir('share');
  const proc = spawn(join(NATIVE, 'zorvex-share'), ['--listen', '127.0.0.1:0', '--pages', pages, '--db',
    join(dir, 'intros.db'), ...options], { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  const log = [];
  let rest = '';
  const url = await within(new Promise((resolve, reject) => {
    proc.on('exit', (code) => reject(new Error(`zorvex-share ended with ${code}: ${log.join('\n')}`)));
    proc.stderr.on('data', (d) => {
      const lines = (rest + d).split('\n');
      rest = lines.pop();
      for (const l of lines) {
        log.push(l);
        const m = /^zorvex-share: listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(l);
        if (m) resolve(`${m[1]}/`);
      }
    });
  }), 20000, 'zorvex-share to listen');
  const stop = () => within(new Promise((r) => {
    if (proc.exitCode !== null) return r();
    proc.once('exit', r);
    proc.kill('SIGTERM');
  }), 20000, 'zorvex-share to stop');
  // The requests logged of `path` from entry `from` on.
  const asked = (path, from = 0) => log.slice(from).filter((l) => l.includes(` ${path}`));
  return { url, stop, log, asked };
}

// A server of the pages with a share service of our own making at its
// origin: `answer(req, res)` says what /v1/ gets; every request is counted.
async function fakeShare(answer) {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    if (req.url.startsWith('/v1/')) return answer(req, res);
    const name = new URL(req.url, 'http://x').pathname.slice(1);
    if (!/^zorvex(-maker)?\.html$/.test(name)) return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(readFileSync(join(WEB, name)));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const close = () => new Promise((r) => { server.close(r); server.closeAllConnections(); });
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, close };
}

// The player template composed again as the build composes it, with
// `shareUrl` as the share service's address, in a folder of its own.
function templateFor(shareUrl) {
  const dir = tempDir('share-template');
  const web = join(SOURCE, 'host/web');
  const out = join(dir, 'zorvex-page.html');
  const r = spawnSync(process.execPath, [join(web, 'compose.mjs'), 'player', '--shell', join(web, 'shell.html'),
    '--glue', join(WEB, 'zorvex-page.js'), '--wasm', join(WEB, 'zorvex-page.wasm'), '--entry', join(web, 'player/main.js'),
    '--later', join(web, 'player/later.js'), '--video', join(WEB, 'zorvex-video.js'), '--tune', join(WEB, 'zorvex-tune.js'),
    '--facts', join(WEB, 'zorvex-web-facts.json'), `--share-url=${shareUrl}`, '--out', out],
  { encoding: 'utf8', env: { ...process.env, NODE_PATH: ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(':') } });
  assert.equal(r.status, 0, r.stderr);
  return out;
}

// A picture of our own with colour enough to tell it from the show's.
function picture(width, height) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const ring = Math.hypot(x - width / 3, y - height / 2) % 40 < 20;
      rgb.set(ring ? [230, 80 + (y % 100), 40] : [30, 60 + x % 150, 200], (y * width + x) * 3);
    }
  return rgb;
}

// The text a QR code in a PNG file reads as, by zbarimg.
function qrText(path) {
  const r = spawnSync('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Sqrcode.enable', path], { encoding: 'utf8' });
  assert.equal(r.status, 0, `zbarimg: ${r.stderr}`);
  return r.stdout.trim();
}

// The blocks in a seal, opened as the packer's libcrypto opens them.
function openSeal(sealed, key) {
  const decipher = createDecipheriv('aes-128-gcm', Buffer.from(key, 'base64url'), sealed.subarray(0, 12));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  return Buffer.concat([decipher.update(sealed.subarray(12, -16)), decipher.final()]);
}

// A click on the button `id`, brought into the window first.
async function press(tab, id) {
  await tab.eval(`(document.getElementById('${id}').scrollIntoView({ block: 'center' }), 1)`);
  await tab.click(...await tab.centre(`#${id}`));
}

async function assertFrames(player, want, what) {
  for (const f of FRAMES) {
    await player.runTo(f);
    assertSameFrame(await player.pixels(), want[f], `${what}, frame ${f}`);
  }
}

// The line a refused page shows, and whether it stands in the middle of
// the window, where the show would be.
async function refusal(tab) {
  await tab.z.untilState('refused');
  return tab.eval(`(() => {
    const r = document.getElementById('end-text').getBoundingClientRect();
    return { line: ${LINE}, detail: document.getElementById('end-detail').textContent, shown: zorvex.shown,
      middle: Math.abs(r.top + r.height / 2 - innerHeight / 2) < innerHeight / 10 &&
        Math.abs(r.left + r.width / 2 - innerWidth / 2) < innerWidth / 10 };
  })()`);
}

const ID = /#s=([A-Za-z0-9_-]{22})\.([A-Za-z0-9_-]{22})$/;

inBrowsers('short links', (browser) => {
  let share, work, native;
  before(async () => {
    work = tempDir('share-web');
    writePng(join(work, 'rings.png'), 640, 400, picture(640, 400));
    writeFileSync(join(work, 'text.txt'), 'Short links from the maker, sealed ♥');
    const exe = join(tempDir('share-native'), 'zorvex.exe');
    const r = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(work, 'rings.png'), '--text', join(work, 'text.txt'),
      '--from', nativeExe(), '--out', exe]);
    assert.equal(r.code, 0, r.err);
    native = { exe, frames: nativeFrames(exe, KEYS, FRAMES, join(exe, '..')) };
    share = await startShare(WEB);
  });
  after(() => share?.stop());
  const shots = tempDir(`shots-share-${browser.name}`);

  test('the maker\'s short link and its QR code play the intro; the packer opens its seal; deleted, it is gone', async (t) => {
    const downloads = tempDir(`share-downloads-${browser.name}`);
    const page = await browser.maker(`${share.url}zorvex-maker.html`, { width: 1100, height: 1000, downloads });
    const before = share.log.length;
    await page.maker.takes(() => page.chooseFile('#picture-file', join(work, 'rings.png')));
    await page.eval('(() => { const t = document.getElementById("text"); t.focus(); t.select(); })()');
    await page.insertText(readFileSync(join(work, 'text.txt'), 'utf8'));
    await new Promise((r) => setTimeout(r, 400));  // the text's settling time
    assert.deepEqual(share.asked('/v1/', before), [], 'the maker asks nothing of the service unasked');
    assert.match(await page.maker.line('link').then((l) => l.text), /^Plays your intro/, 'the long link stays too');

    await press(page, 'get-short');
    await page.until('zorvexMaker.state.short', 30000);
    const made = await page.maker.state('short');
    const link = await page.eval('document.getElementById("short-link").value');
    assert.equal(made.link, link);
    assert.ok(link.startsWith(`${share.url}zorvex.html#s=`), link);
    assert.match(link, ID);
    assert.equal(link.length, `${share.url}zorvex.html#s=`.length + 45);
    assert.equal(made.version, 5, `${link.length} characters`);
    const line = await page.maker.line('short');
    assert.equal(line.kind, 'good', line.text);
    t.diagnostic(`short link ${link.length} characters, QR version ${made.version}: ${line.text}`);
    await page.eval('(document.getElementById("short-line").scrollIntoView({ block: "end" }), 1)');
    await page.screenshot(join(shots, 'maker-short-link.png'));

    // The seal is the packer's format: the blocks the maker holds.
    const [, id, key] = ID.exec(link);
    const stored = await fetch(`${share.url}v1/intros/${id}`);
    assert.equal(stored.status, 200);
    const blocks = Buffer.from(await page.eval('Array.from(zorvexMaker.introBytes())'));
    assert.ok(openSeal(Buffer.from(await stored.arrayBuffer()), key).equals(blocks), 'the seal opens to the intro');

    // The QR code as PNG and as SVG, each read back.
    await press(page, 'qr-png');
    const png = await page.downloaded();
    assert.match(png, /zorvex-short-link\.png$/);
    assert.equal(qrText(png), link, 'the PNG reads as the link');
    renameSync(png, join(work, `qr-${browser.name}.png`));
    await press(page, 'qr-svg');
    const svg = await page.downloaded();
    assert.match(svg, /zorvex-short-link\.svg$/);
    const drawn = await page.eval(`(async () => {
      const img = new Image();
      img.src = 'data:image/svg+xml;base64,${readFileSync(svg).toString('base64')}';
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth; c.height = img.naturalHeight;
      c.getContext('2d').drawImage(img, 0, 0);
      return c.toDataURL('image/png').split(',')[1];
    })()`);
    writeFileSync(join(work, `svg-${browser.name}.png`), Buffer.from(drawn, 'base64'));
    assert.equal(qrText(join(work, `svg-${browser.name}.png`)), link, 'the SVG, drawn, reads as the link');

    // The player: one request, for the intro, and the native frames.
    const from = share.log.length;
    const player = await browser.player(`${qrText(join(work, `qr-${browser.name}.png`))}&clock=virtual&keys=${KEYS}`);
    await player.z.untilState('running');
    await assertFrames(player.z, native.frames, 'the short link');
    assert.equal(await player.eval('document.title'), 'Short links from the maker, sealed ♥');
    assert.deepEqual(share.asked('/v1/', from).map((l) => / (GET|HEAD) (\S+)/.exec(l)?.slice(1).join(' ')),
      [`GET /v1/intros/${id}`], 'the player asks for the intro once');
    // Played again, it is not fetched again.
    await player.z.runTo(1e9);
    await player.z.playAgain();
    await player.z.untilStarts(2);
    assert.equal(share.asked('/v1/', from).length, 1, 'played again from memory');
    await closeClean(player, 'playing a short link');

    await press(page, 'delete-short');
    await page.until('zorvexMaker.state.short.deleted', 20000);
    assert.match((await page.maker.line('short')).text, /^Deleted/);
    assert.equal((await fetch(`${share.url}v1/intros/${id}`)).status, 404, 'gone from the service');
    const gone = await browser.player(link);
    const said = await refusal(gone);
    assert.equal(said.line, 'This greeting is gone: it was deleted, or it expired.');
    assert.ok(said.middle, 'where the show would be');
    await gone.close();
    await closeClean(page, 'making and deleting a short link');
  });

  test('zorvex-pack --share\'s short link plays the packer\'s intro', async () => {
    const r = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(work, 'rings.png'), '--text', join(work, 'text.txt'),
      '--share', share.url.slice(0, -1)]);
    assert.equal(r.code, 0, r.err);
    const link = r.out.trim();
    assert.ok(link.startsWith(`${share.url}zorvex.html#s=`), link);
    const player = await browser.player(`${link}&clock=virtual&keys=${KEYS}`);
    await player.z.untilState('running');
    await assertFrames(player.z, native.frames, 'the packer\'s short link');
    await closeClean(player, 'playing the packer\'s short link');
  });

  test('pages built with the service\'s address play its short links from another origin, which --origin lets in', async () => {
    const site = tempDir('share-site');
    const server = await serve(site);
    const origin = server.url.slice(0, -1);
    const service = await startShare(WEB, ['--origin', origin]);
    try {
      const r = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(work, 'rings.png'), '--text', join(work, 'text.txt'),
        '--from', nativeExe(), '--web', join(site, 'zorvex.html'), '--template', templateFor(service.url.slice(0, -1))]);
      assert.equal(r.code, 0, r.err);
      const shared = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(work, 'rings.png'), '--text',
        join(work, 'text.txt'), '--share', service.url.slice(0, -1), '--link', `${server.url}zorvex.html`]);
      assert.equal(shared.code, 0, shared.err);
      const link = shared.out.trim();
      assert.ok(link.startsWith(`${server.url}zorvex.html#s=`), link);
      const player = await browser.player(`${link}&clock=virtual&keys=${KEYS}`);
      await player.z.untilState('running');
      await assertFrames(player.z, native.frames, 'the short link on another origin');
      await closeClean(player, 'playing a short link from another origin');
      // Without --origin the service refuses that origin's page: it cannot read the answer.
      const closed = await startShare(WEB);
      try {
        const elsewhere = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(work, 'rings.png'), '--text',
          join(work, 'text.txt'), '--from', nativeExe(), '--web', join(site, 'closed.html'), '--template',
          templateFor(closed.url.slice(0, -1))]);
        assert.equal(elsewhere.code, 0, elsewhere.err);
        const tab = await browser.player(`${server.url}closed.html#${ID.exec(link)[0].slice(1)}`);
        assert.equal((await refusal(tab)).line,
          'The service that keeps this greeting is not answering right now. Try again later.');
        await tab.close();
      } finally {
        await closed.stop();
      }
    } finally {
      await service.stop();
      await server.close();
    }
  });

  test('gone, changed on the way, the service down or slow: one line each where the show would be', async () => {
    const r = run(join(NATIVE, 'zorvex-pack'), ['--picture', join(work, 'rings.png'), '--text', join(work, 'text.txt'),
      '--share', share.url.slice(0, -1)]);
    assert.equal(r.code, 0, r.err);
    const link = r.out.trim();
    const [, id, key] = ID.exec(link);
    const otherKey = (key[0] === 'A' ? 'B' : 'A') + key.slice(1);
    const cases = [
      { what: 'a page from a file, which knows no service', url: `${pathToFileURL(join(WEB, 'zorvex.html')).href}#s=${id}.${key}`,
        line: 'This copy of the page does not know where short links are kept, so this greeting cannot be opened here.' },
      { what: 'an id the service never gave', url: `${share.url}zorvex.html#s=${'A'.repeat(22)}.${key}`,
        line: 'This greeting is gone: it was deleted, or it expired.' },
      { what: 'a key changed on the way', url: `${share.url}zorvex.html#s=${id}.${otherKey}`,
        line: 'This link was changed on the way, so the greeting cannot be opened. Ask for the link again.' },
    ];
    for (const c of cases) {
      const tab = await browser.player(c.url);
      const said = await refusal(tab);
      assert.equal(said.line, c.line, c.what);
      assert.ok(said.middle, `${c.what}: where the show would be`);
      assert.equal(said.shown, 0, `${c.what}: no frame shown`);
      await tab.close();
    }
    const services = [
      { what: 'the service down (503)', answer: (req, res) => res.writeHead(503).end('{"error":"down"}'),
        line: 'The service that keeps this greeting is not answering right now. Try again later.' },
      { what: 'the service gone from the network', answer: (req) => req.socket.destroy(), retried: true,
        line: 'The service that keeps this greeting is not answering right now. Try again later.' },
      { what: 'the service too slow', answer: () => {}, limit: 1500,
        line: 'The service that keeps this greeting is too slow to answer right now. Try again later.' },
      { what: 'a body larger than any seal', answer: (req, res) => res.writeHead(200).end(Buffer.alloc(200000)),
        line: 'This link was changed on the way, so the greeting cannot be opened. Ask for the link again.' },
    ];
    for (const c of services) {
      const fake = await fakeShare(c.answer);
      try {
        const setup = c.limit ? `window.zorvexShareLimitMs = ${c.limit};` : undefined;
        const tab = await browser.player(`${fake.url}zorvex.html#s=${id}.${key}`, { setup });
        const said = await refusal(tab);
        assert.equal(said.line, c.line, c.what);
        assert.ok(said.middle, `${c.what}: where the show would be`);
        // One fetch: Firefox's network itself asks again after a reset connection.
        assert.deepEqual([...new Set(fake.requests)], ['GET /zorvex.html', `GET /v1/intros/${id}`], c.what);
        if (!c.retried) assert.equal(fake.requests.length, 2, `${c.what}: one request`);
        await tab.close();
      } finally {
        await fake.close();
      }
    }
  });

  test('offline: one line that says so', { skip: browser.cannot({ firefox: 'WebDriver BiDi sets no offline mode' }) },
    async () => {
      const tab = await browser.player(`${share.url}zorvex.html`);
      await tab.z.untilState('running');
      await tab.p.setOfflineMode(true);
      await tab.eval(`(location.hash = '#s=${'A'.repeat(22)}.${'A'.repeat(22)}', 1)`);
      const said = await refusal(tab);
      assert.equal(said.line, 'You are offline. Connect to the internet and open the link again.');
      assert.ok(said.middle);
      await tab.p.setOfflineMode(false);
      await tab.close();
    });

  test('no other page asks anything of a server, and a changed long link is refused', async () => {
    const fake = await fakeShare((req, res) => res.writeHead(500).end());
    try {
      const long = run(join(NATIVE, 'zorvex-pack'), ['--link', `${fake.url}zorvex.html`, '--from', native.exe]);
      assert.equal(long.code, 0, long.err);
      const value = long.out.trim().split('#intro=')[1];
      const changed = value.slice(0, 500) + (value[500] === 'A' ? 'B' : 'A') + value.slice(501);
      for (const hash of ['', '#keys=100:space', `#intro=${value}&keys=100:space`]) {
        const tab = await browser.player(`${fake.url}zorvex.html${hash}`);
        await tab.z.untilState('running');
        await tab.z.untilFrame(20);
        await tab.close();
      }
      const tab = await browser.player(`${fake.url}zorvex.html#intro=${changed}`);
      // The plain sentence, and what exactly was wrong beneath it.
      const said = await refusal(tab);
      assert.equal(said.line, 'This link cannot be played.');
      assert.match(said.detail, /this link was changed on the way$/);
      await tab.close();
      const maker = await browser.maker(`${fake.url}zorvex-maker.html`);
      assert.equal(await maker.eval('document.getElementById("output-short").hidden'), true,
        'no short link where no share service is set');
      assert.match((await maker.maker.line('link')).text, /Too long for Discord \(2,000\), Telegram \(4,096\)/);
      await closeClean(maker, 'offering only the long link');
      assert.ok(fake.requests.every((r) => !r.includes('/v1/')), `no request but the pages: ${fake.requests}`);
    } finally {
      await fake.close();
    }
  });
});

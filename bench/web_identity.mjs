// Compares what two web builds show and make, for a restructuring that
// must change none of it:
//   node --experimental-websocket bench/web_identity.mjs OLD_BUILD_WEB NEW_BUILD_WEB
// In one chromium: the player's frames on the virtual clock (the canvas's
// row hashes and the PC's own pixels, every look, two window sizes); the
// maker's page and blocks for the show's own intro and a picture and text
// of ours (the player template each build carries taken out, since the
// template is what a restructuring changes); a video of three seconds
// (see below).
// Prints one line a comparison and exits 1 where any differs.
import { createHash } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { writePng, tempDir, launchChromium } from '../tests/web/support.mjs';

const [oldDir, newDir] = process.argv.slice(2).map((d) => resolve(d));
if (!newDir) throw new Error('usage: web_identity.mjs OLD_BUILD_WEB NEW_BUILD_WEB');
const sha = (s) => createHash('sha256').update(s).digest('hex').slice(0, 16);
const browser = await launchChromium('the identity check');
let differ = 0;
function same(what, a, b) {
  const ok = a === b;
  if (!ok) ++differ;
  console.log(`${ok ? 'same   ' : 'DIFFERS'} ${what}${ok ? '' : `: ${a.slice(0, 60)} / ${b.slice(0, 60)}`}`);
}

async function frames(dir, fragment, size, at) {
  const page = await browser.newPage(size);
  await page.goto(`${pathToFileURL(join(dir, 'zorvex.html'))}#clock=virtual&${fragment}`);
  await page.until('window.zorvex && zorvex.state === "running"', 20000);
  const out = [];
  for (const n of at) {
    await page.eval(`zorvex.runTo(${n})`);
    // The end line takes room from the canvas, which follows its box at
    // the next frames: read once the layout has settled.
    await page.eval('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 50))))');
    out.push(sha(JSON.stringify(await page.eval('[zorvex.status(), zorvex.canvasRows(), zorvex.pixels()]'))));
  }
  await page.close();
  return out.join(' ');
}

const AT = [1, 60, 200, 400, 700, 1000, 1600, 2400, 3600];
for (const look of ['look=vga', 'look=crisp', 'look=smooth', 'pace=display'])
  for (const size of [{ width: 800, height: 600 }, { width: 1003, height: 517 }])
    same(`frames ${look} ${size.width}x${size.height}`, await frames(oldDir, look, size, AT), await frames(newDir, look, size, AT));
same('frames with keys', await frames(oldDir, 'keys=900:space,1500:a', { width: 640, height: 480 }, AT),
  await frames(newDir, 'keys=900:space,1500:a', { width: 640, height: 480 }, AT));

// The maker: its blocks and its page without the template's own scripts.
const work = tempDir('identity');
const picture = join(work, 'picture.png');
const rgb = Buffer.alloc(700 * 500 * 3);
for (let i = 0; i < rgb.length; ++i) rgb[i] = (i * 7 + (i >> 11)) & 255;
writePng(picture, 700, 500, rgb);
const withoutTemplate = (page, template) => {
  const scripts = template.slice(template.indexOf('<script>'));  // the template's end: its scripts
  return page.replace(scripts.slice(0, scripts.indexOf('</body>')), '');
};
async function maker(dir) {
  const page = await browser.newPage({ width: 1280, height: 960 });
  await page.goto(pathToFileURL(join(dir, 'zorvex-maker.html')).href);
  await page.until('window.zorvexMaker && zorvexMaker.state.ready', 30000);
  const take = async () => page.eval(`(() => {
    const page = new TextDecoder().decode(zorvexMaker.pageBytes());
    return [page, ZORVEX_MAKER_DATA.template, Array.from(zorvexMaker.introBytes()).join(',')];
  })()`);
  const own = await take();
  const { root } = await page.send('DOM.getDocument', {});
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#picture-file' });
  await page.send('DOM.setFileInputFiles', { nodeId, files: [picture] });
  await page.until('zorvexMaker.state.pictureGeneration > 0', 30000);
  await page.eval('(() => { const t = document.getElementById("text"); t.focus(); t.select(); })()');
  await page.send('Input.insertText', { text: 'Grüße aus der Werkstatt,\r\nzwei Zeilen ½ ♥' });
  const ours = await take();
  await page.close();
  return [own, ours].map(([p, t, blocks]) => [sha(withoutTemplate(p, t)), sha(blocks), sha(p)]);
}
const [oldMaker, newMaker] = [await maker(oldDir), await maker(newDir)];
for (const [i, what] of [[0, 'the show\'s own intro'], [1, 'a picture and text of ours']]) {
  same(`maker page without the template, ${what}`, oldMaker[i][0], newMaker[i][0]);
  same(`maker blocks, ${what}`, oldMaker[i][1], newMaker[i][1]);
}

// The encoders are not deterministic (the same frames make other bytes in
// the same chromium), so what goes into them is compared: every frame's
// bytes, format, time, length and key flag, and every configuration; and
// the whole file where it is WebM, whose VP9 encoder is.
const RECORD = `{
  const hash = (b) => { let h = 0x811c9dc5; for (let i = 0; i < b.length; ++i) h = Math.imul(h ^ b[i], 16777619); return (h >>> 0).toString(16); };
  window.encoded = [];
  const encode = VideoEncoder.prototype.encode, configure = VideoEncoder.prototype.configure;
  VideoEncoder.prototype.configure = function (c) { encoded.push(JSON.stringify(c)); return configure.call(this, c); };
  VideoEncoder.prototype.encode = function (frame, options) {
    const bytes = new Uint8Array(frame.allocationSize());
    encoded.push([frame.format, frame.codedWidth, frame.codedHeight, frame.timestamp, frame.duration,
      JSON.stringify(frame.colorSpace.toJSON()), options && options.keyFrame].join(' '));
    const at = encoded.length - 1;
    frame.copyTo(bytes).then(() => { encoded[at] += ' ' + hash(bytes); });
    return encode.call(this, frame, options);
  };
}`;
const NO_H264 = `{
  const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  VideoEncoder.isConfigSupported = (c) => c.codec.startsWith('avc1') ? Promise.resolve({ supported: false, config: c }) : supported(c);
}`;
async function video(dir, setup) {
  const page = await browser.newPage();
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: setup });
  await page.goto(pathToFileURL(join(dir, 'zorvex.html')).href);
  await page.until('window.zorvex && zorvex.state !== "loading" && window.zorvexVideo', 20000);
  const v = await page.eval(`zorvexVideo.make({ seconds: 3, keys: '100:space' }).then(async (v) => {
    const bytes = new Uint8Array(await v.blob.arrayBuffer());
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    await new Promise((r) => setTimeout(r, 200));
    return { name: v.name, codec: v.codec, frames: v.frames, data: btoa(s), encoded };
  })`);
  await page.close();
  const bytes = Buffer.from(v.data, 'base64');
  if (!/ [0-9a-f]+$/.test(v.encoded[v.encoded.length - 1])) throw new Error(`no frame bytes read: ${v.encoded.at(-1)}`);
  return { what: `${v.name} ${v.codec} ${v.frames}`, file: sha(bytes), frames: sha(v.encoded.join('\n')), count: v.encoded.length };
}
for (const [what, setup] of [['H.264', RECORD], ['WebM', RECORD + NO_H264]]) {
  const [a, b, c] = [await video(oldDir, setup), await video(oldDir, setup), await video(newDir, setup)];
  console.log(`        ${what}: ${a.what}, ${a.count} encoder calls; files ${a.file} ${b.file} ${c.file}`);
  same(`${what} video: what goes into the encoder`, `${a.what} ${a.frames}`, `${c.what} ${c.frames}`);
  if (a.file === b.file) same(`${what} video file`, a.file, c.file);
  else console.log(`        ${what} video file: the old build makes other bytes each time, not compared`);
}
await browser.close();
process.exit(differ ? 1 : 0);

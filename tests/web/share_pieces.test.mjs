// The short link's pure pieces: the seal (as zorvex-pack --share makes it,
// checked against node's own AES-GCM), the link, the QR code as PNG (read
// back by zbarimg) and SVG, and where a link of a length can be sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCipheriv, createDecipheriv, randomBytes } from 'node:crypto';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { base64url, fromBase64url, seal, open, shortLink } from '../../host/web/shared/seal.js';
import { qrCode, qrPng, qrSvg } from '../../host/web/maker/qr.js';
import { linkFits } from '../../host/web/maker/link_fits.js';

const bytes = (s) => new TextEncoder().encode(s);

test('base64url without padding, and what it refuses', () => {
  const vectors = [['', ''], ['f', 'Zg'], ['fo', 'Zm8'], ['foo', 'Zm9v'], ['foob', 'Zm9vYg'], ['fooba', 'Zm9vYmE'],
    ['foobar', 'Zm9vYmFy']];
  for (const [plain, coded] of vectors) {
    assert.equal(base64url(bytes(plain)), coded, plain);
    assert.deepEqual(fromBase64url(coded), bytes(plain), coded);
  }
  const all = Uint8Array.from({ length: 256 }, (_, i) => 255 - i);
  assert.equal(base64url(all).length, 342);
  assert.deepEqual(fromBase64url(base64url(all)), all);
  assert.match(base64url(Uint8Array.of(0xfb, 0xff)), /^-_/, 'the two digits of the URL alphabet');
  const refused = [['Zh', 'bits left over in the last digit'], ['A', 'a length no encoder writes'],
    ['Zg==', 'padding'], ['Zm+v', "standard base64's +"], ['Zm/v', "standard base64's /"], ['Zm9 v', 'a blank'],
    ['Zmé', 'a character beyond ASCII']];
  for (const [text, what] of refused) assert.equal(fromBase64url(text), null, what);
});

test('a seal opens with its key, as node\'s AES-128-GCM reads and writes the same format', async () => {
  const blocks = randomBytes(30000);
  const { sealed, key } = await seal(blocks);
  assert.equal(key.length, 22);
  assert.equal(sealed.length, 12 + blocks.length + 16, 'nonce, ciphertext, tag');
  assert.deepEqual(await open(sealed, key), new Uint8Array(blocks));
  // The packer's side is OpenSSL's; node's is the same library, called as
  // the format says: the nonce first, the tag last, no additional data.
  const raw = Buffer.from(fromBase64url(key));
  const decipher = createDecipheriv('aes-128-gcm', raw, sealed.subarray(0, 12));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  assert.deepEqual(Buffer.concat([decipher.update(sealed.subarray(12, -16)), decipher.final()]), blocks);
  const nonce = randomBytes(12), theirKey = randomBytes(16);
  const cipher = createCipheriv('aes-128-gcm', theirKey, nonce);
  const body = Buffer.concat([cipher.update(blocks), cipher.final()]);
  const theirs = Buffer.concat([nonce, body, cipher.getAuthTag()]);
  assert.deepEqual(await open(theirs, base64url(theirKey)), new Uint8Array(blocks));
  const again = await seal(blocks);
  assert.notEqual(again.key, key, 'a new key each time');
  assert.notDeepEqual(again.sealed.subarray(0, 12), sealed.subarray(0, 12), 'a new nonce each time');
});

test('a seal changed anywhere, a wrong key or too few bytes do not open', async () => {
  const { sealed, key } = await seal(bytes('GIF89a and a text'));
  for (const at of [0, 11, 12, sealed.length - 17, sealed.length - 16, sealed.length - 1]) {
    const changed = sealed.slice();
    changed[at] ^= 1;
    assert.equal(await open(changed, key), null, `byte ${at} changed`);
  }
  const other = key[0] === 'A' ? 'B' + key.slice(1) : 'A' + key.slice(1);
  const cases = [[sealed, other, 'another key'], [sealed, key.slice(0, 21), 'a key cut short'],
    [sealed, key + 'A', 'a key too long'], [sealed, key.slice(0, 21) + '!', 'a key with a character not base64url'],
    [sealed.subarray(0, 27), key, 'fewer bytes than a nonce and a tag'], [sealed.subarray(0, sealed.length - 1), key,
      'the last byte missing']];
  for (const [s, k, what] of cases) assert.equal(await open(s, k), null, what);
});

test('the short link as zorvex-pack --share writes it', () => {
  const id = 'A'.repeat(22), key = 'b'.repeat(22);
  assert.equal(shortLink('https://zorvex.example.org/zorvex.html', id, key),
    `https://zorvex.example.org/zorvex.html#s=${id}.${key}`);
  assert.equal(shortLink('https://zorvex.example.org/zorvex.html', id, key).length, 86);
  assert.equal(shortLink('https://h/zorvex.html#look=vga', id, key), `https://h/zorvex.html#look=vga&s=${id}.${key}`);
});

// The modules an SVG's path paints, row by row.
function svgModules(svg, side, quiet) {
  const dark = Array.from({ length: side }, () => new Array(side).fill(false));
  for (const m of svg.matchAll(/M(\d+) (\d+)h(\d+)v1h-\d+z/g)) {
    const [x, y, w] = [+m[1] - quiet, +m[2] - quiet, +m[3]];
    for (let i = 0; i < w; ++i) dark[y][x + i] = true;
  }
  return dark;
}

test('the QR code of a short link: version 6, read back from its PNG, the same modules in its SVG', async () => {
  const link = 'https://zorvex.example.org/zorvex.html#s=' + 'Q'.repeat(22) + '.' + 'k-_9'.repeat(5) + 'zz';
  const code = qrCode(link);
  assert.equal(code.version, 6, 'as zorvex-pack --qr makes it');
  assert.equal(code.size, 41);
  const png = await qrPng(code);
  const side = (41 + 8) * 8;
  assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  const view = new DataView(png.buffer, png.byteOffset);
  assert.deepEqual([view.getUint32(16), view.getUint32(20)], [side, side], 'eight pixels a module, a quiet zone of 4');
  const dir = mkdtempSync(join(tmpdir(), 'zorvex-qr-'));
  try {
    writeFileSync(join(dir, 'qr.png'), png);
    const read = spawnSync('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Sqrcode.enable', join(dir, 'qr.png')],
      { encoding: 'utf8' });
    assert.equal(read.status, 0, read.stderr);
    assert.equal(read.stdout.trim(), link);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const svg = qrSvg(code);
  assert.match(svg, new RegExp(`width="${side}" height="${side}" viewBox="0 0 49 49"`));
  const painted = svgModules(svg, 41, 4);
  for (let r = 0; r < 41; ++r)
    for (let c = 0; c < 41; ++c) assert.equal(painted[r][c], code.dark(r, c), `module ${r}, ${c}`);
  assert.equal(qrCode('x'.repeat(2332)), null, 'more than version 40 holds at level M');
  assert.equal(qrCode('x'.repeat(2331)).version, 40);
});

test('where a link of its length can be sent', () => {
  const cases = [
    { length: 86, not: [] },
    { length: 998, not: [] },
    { length: 999, not: ['a plain-text e-mail'] },
    { length: 2000, not: ['a plain-text e-mail'] },
    { length: 2001, not: ['Discord', 'a plain-text e-mail'] },
    { length: 2954, not: ['Discord', 'a QR code', 'a plain-text e-mail'] },
    { length: 4089, not: ['Discord', 'X', 'Slack', 'a QR code', 'a plain-text e-mail'] },
    { length: 30201, not: ['Discord', 'Telegram', 'X', 'Mastodon', 'Slack', 'a QR code', 'a plain-text e-mail'] },
  ];
  for (const c of cases) assert.deepEqual(linkFits(c.length).not, c.not, String(c.length));
  assert.equal(linkFits(86).sentence, 'This link is 86 characters long. It fits everywhere: Discord, Telegram, X, ' +
    'Mastodon, Slack, a QR code and a plain-text e-mail.');
  assert.equal(linkFits(30201).sentence, 'This link is 30,201 characters long. Too long for Discord (2,000), ' +
    'Telegram (4,096), X (about 4,088), Mastodon (4,096), Slack (about 4,000), a QR code (2,953) and a plain-text ' +
    'e-mail (998 in a line). An HTML e-mail or a note takes it; so does the intro page sent as a file.');
  assert.match(linkFits(3000).sentence, /It fits Telegram \(4,096\), X \(about 4,088\), Mastodon \(4,096\) and Slack/);
});

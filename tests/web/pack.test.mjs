// zorvex-pack --web: the page's blocks are the container's bytes; every
// page carries the licences, a title, a description and an icon of its
// intro; its errors are one line and leave nothing behind, as in the
// packer's other mode.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { NATIVE, WEB, run, tempDir, nativeExe, writePng } from './support.mjs';

const pack = join(NATIVE, 'zorvex-pack');
const template = join(WEB, 'zorvex-page.html');

function blocksOf(html) {
  const m = /<script id="zorvex-blocks" type="application\/octet-stream" data-text-offset="(\d+)" data-picture-offset="(\d+)" data-text-length="(\d+)">([^<]*)<\/script>/.exec(html);
  assert.ok(m, 'the page holds one blocks element');
  assert.equal(html.indexOf('<!--zorvex-blocks-->'), -1, 'the place for the blocks is filled');
  return { text: +m[1], picture: +m[2], length: +m[3], bytes: Buffer.from(m[4].replace(/\s+/g, ''), 'base64') };
}

test('the page of a zorvex.exe holds its text block and picture at their offsets', () => {
  const dir = tempDir('packweb');
  const r = run(pack, ['--web', join(dir, 'z.html'), '--from', nativeExe(), '--template', template]);
  assert.equal(r.code, 0, r.err);
  assert.match(r.out, /^wrote .*z\.html: a page of \d+ bytes/);
  const exe = readFileSync(nativeExe());
  const b = blocksOf(readFileSync(join(dir, 'z.html'), 'latin1'));
  assert.equal(b.picture, b.text + b.length);
  assert.ok(b.bytes.equals(exe.subarray(b.text)), 'the blocks are the bytes of zorvex.exe from the text offset on');
  assert.equal(readFileSync(join(dir, 'z.html'), 'latin1'), readFileSync(join(WEB, 'zorvex.html'), 'latin1'),
    'the same page as make web writes');
});

test('with --picture and --text the page holds the blocks of the container --out would write', () => {
  const dir = tempDir('packweb');
  const rgb = Buffer.alloc(64 * 48 * 3, 0);
  for (let i = 0; i < rgb.length; ++i) rgb[i] = (i * 7) & 255;
  writePng(join(dir, 'p.png'), 64, 48, rgb);
  writeFileSync(join(dir, 't.txt'), 'Grüße from the web page ♪\n');
  const common = ['--picture', join(dir, 'p.png'), '--text', join(dir, 't.txt'), '--from', nativeExe()];
  assert.equal(run(pack, [...common, '--out', join(dir, 'zorvex.exe')]).code, 0);
  const r = run(pack, [...common, '--web', join(dir, 'p.html'), '--template', template]);
  assert.equal(r.code, 0, r.err);
  assert.match(r.out, /picture converted from 64x48/);
  const exe = readFileSync(join(dir, 'zorvex.exe'));
  const b = blocksOf(readFileSync(join(dir, 'p.html'), 'latin1'));
  assert.ok(b.bytes.equals(exe.subarray(b.text)));
});

test('without a template beside it or given, --web says how to get one', () => {
  const dir = tempDir('packweb');
  copyFileSync(pack, join(dir, 'zorvex-pack'));
  run('chmod', ['+x', join(dir, 'zorvex-pack')]);
  const r = run(join(dir, 'zorvex-pack'), ['--web', join(dir, 'z.html'), '--from', nativeExe()], { cwd: dir });
  assert.equal(r.code, 1);
  assert.match(r.err, /^zorvex-pack: no page template at .*zorvex-page\.html: build the web page first \(make web/);
  assert.ok(!existsSync(join(dir, 'z.html')));
});

test('--web errors: one line, exit 1 (2 for the command line), no file left behind', () => {
  const dir = tempDir('packweb');
  writeFileSync(join(dir, 'plain.html'), '<!doctype html><p>no place for blocks</p>');
  writeFileSync(join(dir, 'twice.html'), '<!--zorvex-blocks--><!--zorvex-blocks-->');
  writeFileSync(join(dir, 'headless.html'), '<!doctype html><title>x</title><!--zorvex-blocks-->');
  writeFileSync(join(dir, 'not-exe'), 'just text');
  writeFileSync(join(dir, 't.txt'), 'hello');
  const out = join(dir, 'out.html');
  const cases = [
    { args: ['--web', out, '--out', join(dir, 'z.exe')], code: 2, says: /--web and --out cannot be used together/ },
    { args: ['--web', out, '--text', join(dir, 't.txt')], code: 2, says: /--picture and --text go together/ },
    { args: ['--template', template, '--out', out, '--picture', 'a', '--text', 'b'], code: 2, says: /--template goes with --web/ },
    { args: ['--web', out, '--from', join(dir, 'not-exe'), '--template', template], code: 1, says: /not a zorvex container/ },
    { args: ['--web', out, '--from', join(dir, 'missing.exe'), '--template', template], code: 1, says: /missing\.exe/ },
    { args: ['--web', out, '--from', nativeExe(), '--template', join(dir, 'plain.html')], code: 1, says: /not a zorvex page template/ },
    { args: ['--web', out, '--from', nativeExe(), '--template', join(dir, 'twice.html')], code: 1, says: /not a zorvex page template/ },
    { args: ['--web', out, '--from', nativeExe(), '--template', join(dir, 'headless.html')], code: 1,
      says: /headless\.html: not a zorvex page template \(no single place for the head\)/ },
    { args: ['--web', join(dir, 'no-such-folder', 'z.html'), '--from', nativeExe(), '--template', template], code: 1, says: /z\.html/ },
    { args: ['--web', out, '--title', 'two\nlines', '--template', template], code: 2, says: /--title wants one line of text/ },
    { args: ['--web', out, '--title', 'x'.repeat(201), '--template', template], code: 2, says: /--title wants 1 to 200 bytes/ },
    { args: ['--web', out, '--title'], code: 2, says: /--title needs a text/ },
    { args: ['--out', out, '--title', 'x', '--picture', 'a', '--text', 'b'], code: 2, says: /--title goes with --web/ },
  ];
  for (const c of cases) {
    const r = run(pack, c.args, { cwd: dir });
    assert.equal(r.code, c.code, `${c.args.join(' ')}: ${r.err}`);
    assert.match(r.err.split('\n')[0], c.says);
    assert.match(r.err, /^zorvex-pack: /);
  }
  assert.deepEqual(readdirSync(dir).sort(), ['headless.html', 'not-exe', 'plain.html', 't.txt', 'twice.html']);
});

// The page's head and the note at its top.
function headOf(html) {
  const meta = (name) => new RegExp(`<meta (?:name|property)="${name}" content="([^"]*)">`).exec(html)?.[1];
  const icon = /<link rel="icon" href="data:image\/x-icon;base64,([A-Za-z0-9+/=]+)">/.exec(html);
  return {
    title: /<title>([^<]*)<\/title>/.exec(html)?.[1], description: meta('description'), ogTitle: meta('og:title'),
    icon: icon && Buffer.from(icon[1], 'base64'),
    note: /^<!doctype html>\n<!--\n([^]*?)-->\n/.exec(html)?.[1],
  };
}
// The icon's pixel (RGB) at column x, row y from the top.
function iconPixel(ico, x, y) {
  const at = 22 + 40 + ((15 - y) * 16 + x) * 3;
  return [ico[at + 2], ico[at + 1], ico[at]];
}

test('every page carries the licences, a title and description from its text, an icon from its picture', () => {
  const player = headOf(readFileSync(join(WEB, 'zorvex.html'), 'utf8'));
  for (const words of [/GPL-3\.0-or-later/, /source/, /VileR/, /CC BY-SA 4\.0/, /Px IBM BIOS/, /Px IBM VGA9/])
    assert.match(player.note, words);
  assert.equal(player.title, 'ZORVEX PRESENTS ... ZORVEX! ► A little…');
  assert.equal(player.ogTitle, player.title);
  assert.match(player.description, /^ZORVEX PRESENTS \.\.\. ZORVEX! ► A little VGA intro, .{60,}…$/);
  assert.ok(player.icon, 'an icon');
  assert.deepEqual([...player.icon.subarray(0, 8)], [0, 0, 1, 0, 1, 0, 16, 16], 'an icon of one 16x16 image');

  // A picture of one colour, a text of our own; then a title of our own.
  const dir = tempDir('packhead');
  const W = 64, H = 48, rgb = Buffer.alloc(W * H * 3);
  for (let i = 0; i < rgb.length; i += 3) rgb[i] = 240;
  writePng(join(dir, 'red.png'), W, H, rgb);
  writeFileSync(join(dir, 't.txt'), 'Grüße   from the <web> page ♪\n');
  const common = ['--picture', join(dir, 'red.png'), '--text', join(dir, 't.txt'), '--from', nativeExe(), '--template', template];
  let r = run(pack, [...common, '--web', join(dir, 'own.html')]);
  assert.equal(r.code, 0, r.err);
  const own = headOf(readFileSync(join(dir, 'own.html'), 'utf8'));
  assert.equal(own.note, player.note);
  assert.equal(own.title, 'Grüße from the &lt;web&gt; page ♪');
  assert.equal(own.description, own.title);
  for (const [x, y] of [[0, 0], [8, 8], [15, 15]]) {
    const [red, green, blue] = iconPixel(own.icon, x, y);
    assert.ok(red > 200 && green < 40 && blue < 40, `icon pixel ${x},${y} is red: ${red},${green},${blue}`);
  }
  r = run(pack, [...common, '--web', join(dir, 'titled.html'), '--title', 'Our "party" & <you>']);
  assert.equal(r.code, 0, r.err);
  assert.equal(headOf(readFileSync(join(dir, 'titled.html'), 'utf8')).title, 'Our &quot;party&quot; &amp; &lt;you&gt;');
});

// zorvex-pack --web: the page's blocks are the container's bytes; its
// errors are one line and leave nothing behind, as in the packer's other mode.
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
    { args: ['--web', join(dir, 'no-such-folder', 'z.html'), '--from', nativeExe(), '--template', template], code: 1, says: /z\.html/ },
  ];
  for (const c of cases) {
    const r = run(pack, c.args, { cwd: dir });
    assert.equal(r.code, c.code, `${c.args.join(' ')}: ${r.err}`);
    assert.match(r.err.split('\n')[0], c.says);
    assert.match(r.err, /^zorvex-pack: /);
  }
  assert.deepEqual(readdirSync(dir).sort(), ['not-exe', 'plain.html', 't.txt', 'twice.html']);
});

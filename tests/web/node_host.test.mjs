// The headless host under node treats files as the native program does:
// outputs get the mode the umask gives, nothing that is not a regular file
// is opened (so nothing waits), no output replaces a zorvex program, its
// temporaries are cleaned by age, and --help tells what it runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { run, tempDir, nativeExe, nodeHeadless } from './support.mjs';

const node = (args, cwd) => run(process.execPath, [nodeHeadless(), ...args], { cwd, timeout: 60000 });

// A folder holding a copy of the build's zorvex.exe, as a user would run it.
function showFolder(name) {
  const dir = tempDir(name);
  copyFileSync(nativeExe(), join(dir, 'zorvex.exe'));
  return dir;
}

const temporaries = (dir) => readdirSync(dir).filter((n) => n.startsWith('.') && n.includes('.zorvex-'));

test('outputs get the mode the umask gives, and the next run writes over them', () => {
  for (const mask of [0o022, 0o077, 0o002]) {
    const dir = showFolder('mode');
    const args = ['--headless', '--max-frames', '3', '--trace', 't.txt', '--dump-frames', 'd', '--frames', '2'];
    const before = process.umask(mask);
    let first, second;
    try {
      first = node(args, dir);
      second = node(args, dir);
    } finally {
      process.umask(before);
    }
    const wanted = 0o666 & ~mask;
    assert.equal(first.code, 3, first.err);
    assert.equal(second.code, 3, `a second run to the same names: ${second.err}`);
    for (const f of ['t.txt', join('d', 'frame-000002.png')])
      assert.equal(statSync(join(dir, f)).mode & 0o777, wanted, `${f} under umask ${mask.toString(8)}`);
    assert.deepEqual(temporaries(dir), []);
  }
});

test('what is no regular file or is a zorvex program is refused at once', () => {
  const cases = [
    { what: 'a FIFO named zorvex.exe', make: (dir) => mkfifo(join(dir, 'zorvex.exe')),
      args: ['--headless', '--max-frames', '300'], code: 3,
      says: (dir) => `zorvex.exe in ${dir} is not a regular file` },
    { what: 'a FIFO as the trace', make: (dir) => { copyFileSync(nativeExe(), join(dir, 'zorvex.exe')); mkfifo(join(dir, 'f')); },
      args: ['--headless', '--max-frames', '3', '--trace', 'f'], code: 1, says: () => 'it is a FIFO' },
    { what: 'a zorvex program as the trace',
      make: (dir) => { copyFileSync(nativeExe(), join(dir, 'zorvex.exe')); copyFileSync(nativeExe(), join(dir, 'prog.exe')); },
      args: ['--headless', '--max-frames', '3', '--trace', 'prog.exe'], code: 1,
      says: () => 'cannot write the trace to prog.exe: it is a zorvex program with its picture and text' },
    { what: 'no zorvex.exe', make: () => {}, args: ['--headless', '--max-frames', '300'], code: 3,
      says: (dir) => `the show has neither its picture nor its text: no zorvex.exe in ${dir}` },
    { what: 'a zorvex.exe that is no program', make: (dir) => writeFileSync(join(dir, 'zorvex.exe'), 'MZ not ours'),
      args: ['--headless', '--max-frames', '3'], code: 1, says: (dir) => `zorvex.exe in ${dir} is not a zorvex program` },
  ];
  for (const c of cases) {
    const dir = tempDir('refused');
    c.make(dir);
    const r = node(c.args, dir);  // a run that waited would end in the timeout, an error
    assert.equal(r.code, c.code, `${c.what}: ${r.err}`);
    assert.ok(r.err.includes(c.says(dir)), `${c.what}: ${r.err}`);
    assert.ok(!r.err.includes('zorvex.dat'), `${c.what}: ${r.err}`);
  }
});

function mkfifo(path) {
  const r = run('mkfifo', [path]);
  assert.equal(r.code, 0, r.err);
}

test('temporaries left behind are removed once old; a recent one stays', () => {
  const dir = showFolder('temporaries');
  const old = '.a.txt.zorvex-node-Ab3dE9', recent = '.b.txt.zorvex-node-Ab3dE8';
  for (const n of [old, recent]) writeFileSync(join(dir, n), 'half a trace');
  const twoDaysAgo = Date.now() / 1000 - 2 * 24 * 3600;
  utimesSync(join(dir, old), twoDaysAgo, twoDaysAgo);
  const r = node(['--headless', '--max-frames', '3', '--trace', 't.txt'], dir);
  assert.equal(r.code, 3, r.err);
  assert.deepEqual(temporaries(dir), [recent]);
  assert.ok(existsSync(join(dir, 't.txt')));
});

test('--help tells the options of the headless host; other runs are refused', () => {
  const help = node(['--help'], tempDir('help'));
  assert.equal(help.code, 0, help.err);
  assert.ok(help.out.startsWith('usage: node zorvex-headless.js --headless [options]\n'), help.out);
  for (const option of ['--trace FILE', '--dump-frames DIR', '--keys LIST', '--max-frames N'])
    assert.ok(help.out.includes(option), `${option} in ${help.out}`);
  for (const option of ['--record', '--look', '--fullscreen']) assert.ok(!help.out.includes(option), help.out);
  const bare = node([], tempDir('help'));
  assert.equal(bare.code, 2);
  assert.ok(bare.err.startsWith('zorvex: only --headless runs under node'), bare.err);
});

// Every line it says starts as zorvex.exe's do, whichever part says it.
test('its messages have the one prefix zorvex:', () => {
  const cases = [
    { args: [], make: () => {} },
    { args: ['--bogus'], make: () => {} },
    { args: ['--headless', '--keys', ''], make: () => {} },
    { args: ['--headless', '--max-frames', '3'], make: (dir) => writeFileSync(join(dir, 'zorvex.exe'), 'MZ not ours') },
    { args: ['--headless', '--max-frames', '3', '--trace', 'none/t.txt'],
      make: (dir) => copyFileSync(nativeExe(), join(dir, 'zorvex.exe')) },
  ];
  for (const c of cases) {
    const dir = tempDir('prefix');
    c.make(dir);
    const r = node(c.args, dir);
    assert.notEqual(r.code, 0, c.args.join(' '));
    const first = r.err.split('\n')[0];
    assert.ok(first.startsWith('zorvex: '), `${c.args.join(' ')}: ${r.err}`);
  }
});

// Under a limit on its address space below what node's WebAssembly memory
// reserves, it says in one line what it needs, and with that much it runs.
test('under ulimit -v it names the address space it needs, and runs with it', () => {
  const dir = showFolder('ulimit');
  const limited = (kib, args) =>
    run('sh', ['-c', `ulimit -v ${kib} && exec "$0" "$@"`, process.execPath, nodeHeadless(), ...args],
      { cwd: dir, timeout: 60000 });
  let needed = 0;
  for (const kib of [2000000, 8000000, 11000000]) {
    for (const args of [['--version'], ['--headless', '--keys', '400:space']]) {
      const r = limited(kib, args);
      assert.equal(r.code, 1, `${kib} KiB, ${args}: ${r.err.slice(0, 300)}`);
      const m = /^zorvex: the node build needs an address space of (\d+) KiB \(ulimit -v\).*; this one has (\d+) KiB.*\n$/
        .exec(r.err);
      assert.ok(m, `one line naming the figure: ${r.err.slice(0, 300)}`);
      assert.equal(Number(m[2]), kib);
      needed = Number(m[1]);
    }
  }
  const r = limited(needed, ['--headless', '--keys', '400:space', '--memory', '640', '--trace', 't.txt']);
  assert.equal(r.code, 0, r.err.slice(0, 300));
  assert.ok(existsSync(join(dir, 't.txt')));
  const readme = readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
  assert.ok(readme.includes(`ulimit -v ${needed}`), 'the README gives the figure');
});

// As zorvex.exe: the trace may not name a frame the dump writes.
test('a trace named as one of the frame dumps is refused', () => {
  const dir = showFolder('two-outputs');
  mkdirSync(join(dir, 'd'));
  const r = node(['--headless', '--max-frames', '3', '--trace', 'd/frame-000001.png', '--dump-frames', 'd',
    '--frames', '1'], dir);
  assert.equal(r.code, 2, r.err);
  assert.equal(r.err, "zorvex: --trace d/frame-000001.png names a frame that --dump-frames writes too; give them two names\n");
  assert.deepEqual(readdirSync(join(dir, 'd')), []);
});

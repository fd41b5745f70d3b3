// The web pages' figures, this build side by side with others in one run:
//   size      the player raw and gzipped (gzip -9), with and without the
//             script of "save as video", where its bytes go, and the maker;
//   start     navigation to the program's first frame on the canvas, over
//             http from 127.0.0.1, in one headless chromium, the builds
//             taking turns (median of RUNS), at full speed and with the CPU
//             slowed 4x (Emulation.setCPUThrottlingRate);
//   CPU       over SECONDS of the scroller at 1920x1080, all of chromium's
//             processes, for each build's page in each look and for a bare
//             page that only draws a 320x200 canvas at each animation frame,
//             stretched by the browser to the same 1440x1080; "script" is
//             the share of the page's main thread spent in script, taken
//             from a trace (the program runs in microtasks, which CDP's
//             ScriptDuration does not count);
//   address   this build: a new fragment to the show's start or its refusal
//             line: empty parts up to 100 kB and up to the page's limit, the
//             longest address of every setting (read), a megabyte (refused
//             unread);
//   headless  this build: frames per second of the wasm headless build
//             under node against the native build, the same frames and trace.
//
//   node --experimental-websocket bench/web_bench.mjs [--old REF|DIR]... [--runs N] [SECONDS]
// (ZORVEX_BUILD and ZORVEX_WEB_BUILD name this build's folders.) Each --old
// is a commit, built once in a temporary worktree of its own (native and
// web, kept in WEB/bench-old/COMMIT for the next run), or a folder that
// holds a zorvex.html (and maybe a zorvex-maker.html). Without one the
// commit before HEAD is taken.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync, readdirSync, copyFileSync, rmSync, symlinkSync }
  from 'node:fs';
import { gzipSync, gunzipSync } from 'node:zlib';
import { join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { pathToFileURL } from 'node:url';
import { spawnSync } from 'node:child_process';
import { Browser } from '../tests/web/browser.mjs';
import { NATIVE, WEB, SOURCE, tempDir, serve } from '../tests/web/support.mjs';

const args = process.argv.slice(2);
const olds = [];
let RUNS = 10, SECONDS = 10;
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--old') olds.push(args[++i]);
  else if (args[i] === '--runs') RUNS = Number(args[++i]);
  else SECONDS = Number(args[i]);
}
if (!olds.length) olds.push(...(process.env.ZORVEX_BENCH_OLD || 'HEAD~1').split(/\s+/).filter(Boolean));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };

// Every step has a time limit and says what it waited for.
async function step(what, limitMs, work) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`bench: ${what} took more than ${limitMs / 1000} s`)), limitMs);
  });
  try {
    return await Promise.race([work(), limit]);
  } finally {
    clearTimeout(timer);
  }
}
function run(what, program, argv, { limitMs = 20 * 60000, ...options } = {}) {
  process.stderr.write(`bench: ${what}\n`);
  const r = spawnSync(program, argv, { encoding: 'utf8', maxBuffer: 256 << 20, timeout: limitMs, ...options });
  if (r.error?.code === 'ETIMEDOUT') throw new Error(`bench: ${what} took more than ${limitMs / 1000} s`);
  if (r.error || r.status !== 0)
    throw new Error(`bench: ${what} failed: ${r.error?.message ?? `exit ${r.status}`}\n${`${r.stdout}${r.stderr}`.slice(-4000)}`);
  return r.stdout;
}

// --- the builds to compare: this one and each --old
function oldBuild(ref) {
  if (existsSync(join(ref, 'zorvex.html'))) return { name: ref, dir: resolve(ref) };
  const hash = run(`finding commit ${ref}`, 'git', ['-C', SOURCE, 'rev-parse', '--verify', `${ref}^{commit}`],
    { limitMs: 30000 }).trim();
  const short = hash.slice(0, 9);
  const dir = join(WEB, 'bench-old', short);
  if (existsSync(join(dir, 'zorvex.html'))) return { name: short, dir };
  const tmp = mkdtempSync(join(tmpdir(), 'zorvex-bench-old-'));
  const src = join(tmp, 'src');
  try {
    run(`a worktree of ${short}`, 'git', ['-C', SOURCE, 'worktree', 'add', '--detach', src, hash], { limitMs: 120000 });
    // The npm packages and the Debian sources are this tree's, where that
    // commit wants them (their locks are compared by its own build).
    if (existsSync(join(src, 'package.json')) && existsSync(join(SOURCE, 'node_modules')))
      symlinkSync(join(SOURCE, 'node_modules'), join(src, 'node_modules'));
    if (existsSync(join(SOURCE, 'build-deps'))) symlinkSync(join(SOURCE, 'build-deps'), join(src, 'build-deps'));
    const env = { ...process.env, NODE_PATH: ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(':') };
    const jobs = process.env.JOBS || '6';
    run(`configuring ${short}'s native build`, 'cmake',
      ['-S', src, '-B', join(tmp, 'native'), '-DCMAKE_BUILD_TYPE=Release', '-DZORVEX_TESTS=OFF'], { env });
    run(`building ${short}'s native build`, 'cmake', ['--build', join(tmp, 'native'), '-j', jobs], { env });
    run(`configuring ${short}'s web build`, 'emcmake', ['cmake', '-S', src, '-B', join(tmp, 'web'),
      '-DCMAKE_BUILD_TYPE=Release', `-DZORVEX_NATIVE_BUILD=${join(tmp, 'native')}`], { env });
    run(`building ${short}'s web build`, 'cmake', ['--build', join(tmp, 'web'), '-j', jobs], { env });
    mkdirSync(dir, { recursive: true });
    for (const f of ['zorvex-maker.html', 'zorvex.html'])  // the player last: it marks the folder done
      if (existsSync(join(tmp, 'web', f))) copyFileSync(join(tmp, 'web', f), join(dir, f));
    return { name: short, dir };
  } finally {
    spawnSync('git', ['-C', SOURCE, 'worktree', 'remove', '--force', src], { timeout: 60000 });
    rmSync(tmp, { recursive: true, force: true });
  }
}
const builds = [...olds.map(oldBuild), { name: 'this build', dir: WEB }];
const width = Math.max(...builds.map((b) => b.name.length));
const label = (b) => b.name.padEnd(width);

// --- size
// As gzip -9 counts it (its deflate differs a little from zlib's).
const gzip9 = (b) => spawnSync('gzip', ['-9', '-n', '-c'], { input: b, maxBuffer: 64 << 20 }).stdout.length;
const gzip = (b) => gzipSync(b, { level: 9 }).length;
const kB = (n) => `${(n / 1000).toFixed(1)} kB`;
function sizes(b) {
  const bytes = readFileSync(join(b.dir, 'zorvex.html'));
  const text = bytes.toString('latin1');
  // The parts, each gzipped alone: the WebAssembly (gzipped inside the page,
  // as base64), the blocks (picture and text, base64), the player's script
  // around it, the script of "save as video" and the rest.
  const wasm = /"([A-Za-z0-9+/=]{20000,})"/.exec(text);
  const blocks = /<script[^>]*id="zorvex-blocks"[^>]*>[^<]*<\/script>/.exec(text);
  const scripts = [...text.matchAll(/<script(?: type="text\/plain" id="zorvex-video")?>([\s\S]*?)<\/script>/g)];
  const video = scripts.find((m) => m[1].includes('Save as video'));
  const player = scripts.find((m) => m !== video && !m[1].includes('zorvex-video'));
  let shell = text;
  for (const m of [blocks, ...scripts]) if (m) shell = shell.replace(m[0], '');
  const noVideo = Buffer.from(video ? text.replace(video[0], '') : text, 'latin1');
  const part = (name, s) => s ? `${name} ${kB(gzip(Buffer.from(s, 'latin1')))}` : `${name} -`;
  const around = player && wasm ? player[1].replace(wasm[0], '""') : player?.[1];
  const maker = join(b.dir, 'zorvex-maker.html');
  return {
    raw: bytes.length, gz: gzip9(bytes), noVideoRaw: noVideo.length, noVideoGz: gzip9(noVideo),
    maker: existsSync(maker) ? gzip9(readFileSync(maker)) : null,
    wasmBytes: wasm ? gunzipSync(Buffer.from(wasm[1], 'base64')).length : 0,
    parts: `${part('WebAssembly', wasm?.[1])}, ${part('blocks', blocks?.[0])}, ${part('script', around)}, ` +
      `${part('video script', video?.[1])}, ${part('shell', shell)}`,
  };
}
console.log('size      gzip -9 (targets: the player <= 120 kB, <= 80 kB without "save as video"; the maker <= 200 kB)');
for (const b of builds) {
  const s = sizes(b);
  console.log(`          ${label(b)}  player ${kB(s.gz)} (${kB(s.raw)} raw), without the video script ${kB(s.noVideoGz)} ` +
    `(${kB(s.noVideoRaw)} raw); maker ${s.maker === null ? '-' : kB(s.maker)}`);
  console.log(`          ${''.padEnd(width)}  ${s.parts}; the WebAssembly ${kB(s.wasmBytes)} unpacked`);
}

// --- CPU of a process tree, from /proc (clock ticks of 1/100 s)
function treeTicks(rootPid) {
  const children = new Map();
  const ticks = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(f[1]);
      ticks.set(Number(d), Number(f[11]) + Number(f[12]));
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  let sum = 0;
  const walk = (pid) => { sum += ticks.get(pid) || 0; for (const c of children.get(pid) || []) walk(c); };
  walk(rootPid);
  return sum;
}

// The share of wall time the busiest renderer's main thread spent in
// script over a trace: the union of its script events (calls, microtasks,
// animation frame and timer callbacks, events), nested ones counted once.
const SCRIPT_EVENTS = new Set(['FunctionCall', 'EvaluateScript', 'RunMicrotasks', 'FireAnimationFrame', 'TimerFire',
  'EventDispatch', 'v8.callFunction', 'V8.Execute', 'v8.run']);
function scriptShare(events, wallUs) {
  const main = new Set();
  for (const e of events)
    if (e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain') main.add(`${e.pid}:${e.tid}`);
  const spans = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    if (e.ph !== 'X' || !main.has(key) || !SCRIPT_EVENTS.has(e.name)) continue;
    if (!spans.has(key)) spans.set(key, []);
    spans.get(key).push([e.ts, e.ts + (e.dur || 0)]);
  }
  let best = 0;
  for (const list of spans.values()) {
    list.sort((a, b) => a[0] - b[0]);
    let sum = 0, start = -1, end = -1;
    for (const [s, t] of list) {
      if (s > end) { if (end > start) sum += end - start; start = s; end = t; } else end = Math.max(end, t);
    }
    if (end > start) sum += end - start;
    best = Math.max(best, sum);
  }
  return best / wallUs;
}

const bare = `<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"><style>
html,body{margin:0;height:100%;background:#000;overflow:hidden}
body{display:flex;align-items:center;justify-content:center}canvas{width:1440px;height:1080px}
</style></head><body><canvas width="320" height="200"></canvas><script>
const c = document.querySelector('canvas'), ctx = c.getContext('2d');
const img = ctx.createImageData(320, 200); let n = 0;
function frame() {
  const d = img.data; n = (n + 1) & 255;
  for (let i = 0; i < d.length; i += 4) { d[i] = (i >> 2) + n; d[i + 1] = n; d[i + 2] = i >> 10; d[i + 3] = 255; }
  ctx.putImageData(img, 0, 0); window.frames_drawn = (window.frames_drawn || 0) + 1;
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>`;
// Each build's player under a folder of its own, and the bare page, over http.
const site = tempDir('bench');
writeFileSync(join(site, 'bare.html'), bare);
builds.forEach((b, i) => {
  mkdirSync(join(site, String(i)));
  copyFileSync(join(b.dir, 'zorvex.html'), join(site, String(i), 'zorvex.html'));
});
const server = await serve(site);
const pageUrl = (i) => `${server.url}${i}/zorvex.html`;

const browser = await step('starting chromium', 60000, () => Browser.launch({ width: 800, height: 600 }));
try {
  // --- start: navigation to the first frame, the builds taking turns
  for (const rate of [1, 4]) {
    const starts = builds.map(() => []);
    for (let r = 0; r < RUNS; ++r) {
      for (let i = 0; i < builds.length; ++i) {
        starts[i].push(await step(`the first frame of ${builds[i].name} (CPU ${rate}x slower)`, 60000, async () => {
          const p = await browser.newPage();
          await p.send('Emulation.setCPUThrottlingRate', { rate });
          await p.goto(pageUrl(i));
          await p.until('window.zorvex && zorvex.firstFrameMs !== null', 30000);
          const ms = await p.eval('zorvex.firstFrameMs');
          await p.close();
          return ms;
        }));
      }
    }
    const first = median(starts[0]);
    console.log(`start     the first frame after navigation, over http, CPU ${rate === 1 ? 'at full speed' : `${rate}x slower`} ` +
      `(median of ${RUNS}, the builds taking turns${rate === 1 ? '; aim < 40 ms' : ''})`);
    builds.forEach((b, i) => {
      const m = median(starts[i]);
      console.log(`          ${label(b)}  ${m.toFixed(1)} ms (${Math.min(...starts[i]).toFixed(1)}-` +
        `${Math.max(...starts[i]).toFixed(1)})${i ? `, ${(m / first).toFixed(2)}x the first` : ''}`);
    });
  }

  // --- CPU: each page in the scroller, then the bare page, one tab at a time
  async function cpu(url, ready, counter, clock = counter) {
    const p = await browser.newPage({ width: 1920, height: 1080 });
    await p.goto(url);
    await p.until(`(${ready}) || window.zorvex?.state === 'refused'`, 30000);
    if (await p.eval("window.zorvex?.state === 'refused'")) {
      await p.close();
      return null;  // an older page without the setting
    }
    await sleep(1000);
    // The trace through puppeteer's own tracing of the tab (its events as
    // chromium writes them into a trace file).
    await step('the trace to start', 20000, () => p.p.tracing.start({
      categories: ['devtools.timeline', 'v8', 'disabled-by-default-devtools.timeline'] }));
    const f0 = await p.eval(counter), c0 = await p.eval(clock);
    const t0 = treeTicks(browser.proc.pid), w0 = Date.now();
    await sleep(SECONDS * 1000);
    const t1 = treeTicks(browser.proc.pid), w1 = Date.now();
    const f1 = await p.eval(counter), c1 = await p.eval(clock);
    const trace = await step('the trace', 60000, () => p.p.tracing.stop());
    const events = JSON.parse(Buffer.from(trace).toString('utf8')).traceEvents;
    await p.close();
    const wall = (w1 - w0) / 1000;
    return { share: (t1 - t0) / 100 / wall, script: scriptShare(events, wall * 1e6), fps: (f1 - f0) / wall,
      clock: (c1 - c0) / wall };
  }
  const pct = (x) => (100 * x).toFixed(1) + ' %';
  const limit = (SECONDS + 60) * 1000;
  const base = await step('the bare page\'s CPU', limit,
    () => cpu(`${server.url}bare.html`, 'window.frames_drawn > 10', 'window.frames_drawn'));
  console.log(`CPU       at 1920x1080, over ${SECONDS} s each: the bare canvas page ${pct(base.share)} of a core ` +
    `(its script ${pct(base.script)}, ${base.fps.toFixed(1)} draws/s)`);
  for (const look of ['crisp', 'vga', 'smooth']) {
    for (let i = 0; i < builds.length; ++i) {
      const measure = (url) => step(`the CPU of ${builds[i].name} in #look=${look}`, limit, () => cpu(url,
        'window.zorvex && zorvex.frame > 250', 'zorvex.shown', 'zorvex.frame'));
      const row = `          ${i ? ''.padEnd(11) : `#look=${look.padEnd(6)}`} ${label(builds[i])}  `;
      let ours = await measure(`${pageUrl(i)}#look=${look}`), own = '';
      if (!ours) {
        // A page from before the looks: its one look, measured once.
        if (look !== 'crisp') {
          console.log(`${row}refuses the setting`);
          continue;
        }
        ours = await measure(pageUrl(i));
        own = 'its own look, ';
      }
      console.log(`${row}${own}${pct(ours.share)} ` +
        `(script ${pct(ours.script)}, ${ours.fps.toFixed(1)} frames shown/s, retraces at ${ours.clock.toFixed(2)} Hz): ` +
        `${(ours.share / base.share).toFixed(2)}x the bare page`);
    }
  }

  // --- address: from the hashchange to the run the new fragment starts
  // or the line that refuses it (polled between tasks, so a reading that
  // blocks the tab shows in the figure), and from setting location.hash,
  // which takes the browser a while of its own at a megabyte
  {
    const page = pathToFileURL(join(WEB, 'zorvex.html')).href;
    const longest = `(() => {
      const own = document.getElementById('zorvex-blocks').textContent.replace(/\\s/g, '');
      let h = 'clock=virtual&memory=640&look=smooth&pace=display&start=picture&intro=' +
        own.replace(/[+]/g, '-').replace(/[/]/g, '_').replace(/=+$/, '') + '&keys=4000000000:ctrl-break';
      while (h.length + 22 <= 262144) h += ',4000000000:ctrl-break';
      return h;
    })()`;
    const rows = [];
    for (const [what, hash] of [
      ['a short one', "'clock=virtual&look=vga'"],
      ['100 kB of empty parts', "'&'.repeat(100000) + 'clock=virtual'"],
      ['256 KiB of them (the limit)', "'&'.repeat(262144 - 13) + 'clock=virtual'"],
      ['the longest of every setting (the page\'s intro, 11,000 keys)', longest],
      ['1 MB of empty parts', "'&'.repeat(1e6) + 'clock=virtual'"],
    ]) {
      const r = await step(`a new address: ${what}`, 60000, async () => {
        const p = await browser.newPage();
        await p.send('Page.addScriptToEvaluateOnNewDocument',
          { source: "addEventListener('hashchange', () => { window.hashSeen = performance.now(); })" });
        await p.goto(`${page}#clock=virtual`);
        await p.until('window.zorvex && zorvex.state === "running"', 30000);
        const r = await p.eval(`new Promise((resolve) => {
          const starts = zorvex.starts, hash = ${hash}, c = new MessageChannel();
          c.port1.onmessage = () => {
            if (zorvex.state === 'refused' || zorvex.starts !== starts)
              resolve({ event: performance.now() - window.hashSeen, set: performance.now() - t0, state: zorvex.state,
                bytes: hash.length });
            else c.port2.postMessage(0);
          };
          const t0 = performance.now();
          location.hash = hash;
          c.port2.postMessage(0);
        })`);
        await p.close();
        return r;
      });
      rows.push(`          ${what}, ${r.bytes} bytes: ${r.state === 'refused' ? 'refused in one line' : 'read and started'} ` +
        `${r.event.toFixed(1)} ms after the hashchange (${r.set.toFixed(1)} ms after setting it)`);
    }
    console.log(`address   this build, a new fragment (target: a 1 MB one read in < 50 ms or refused in one line)\n${rows.join('\n')}`);
  }
} finally {
  await browser.close();
  await server.close();
}

// --- headless: wasm under node against native, fastest of 3 interleaved
function timed(cmd, argv) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(cmd, argv, { cwd: NATIVE, encoding: 'utf8', timeout: 300000 });
  if (r.error?.code === 'ETIMEDOUT') throw new Error(`bench: ${cmd} ${argv.join(' ')} took more than 300 s`);
  if (r.status !== 3) throw new Error(`${cmd} ${argv.join(' ')}: exit ${r.status} ${r.stderr}`);
  return Number(process.hrtime.bigint() - t0) / 1e9;
}
for (const traced of [false, true]) {
  const frames = traced ? 20000 : 400000;
  const dir = tempDir('bench');
  const argv = ['--headless', '--max-frames', String(frames), ...(traced ? ['--trace', join(dir, 't.txt')] : [])];
  let native = Infinity, wasm = Infinity;
  for (let i = 0; i < 3; ++i) {
    native = Math.min(native, timed(join(NATIVE, 'zorvex.exe'), argv));
    wasm = Math.min(wasm, timed(process.execPath, [join(WEB, 'zorvex-headless.js'), ...argv]));
  }
  console.log(`headless  this build, ${frames} frames${traced ? ' with the trace' : ''}: wasm ${(frames / wasm).toFixed(0)} frames/s, ` +
    `native ${(frames / native).toFixed(0)} frames/s (wasm at ${(100 * native / wasm).toFixed(0)} % of native)`);
}

// The web page's figures, side by side in one run:
//   size      the page raw and gzipped (gzip -9), and where its bytes go;
//   start     navigation to the first frame in headless chromium (from file://);
//   address   a new fragment to the show's start or its refusal line: empty
//             parts up to 100 kB and up to the page's limit, the longest
//             address of every setting (read), a megabyte (refused unread);
//   CPU       over SECONDS of the scroller at 1920x1080, all of chromium's
//             processes, for the page in each look and for a bare page that
//             only draws a 320x200 canvas at each animation frame, stretched
//             by the browser to the same 1440x1080;
//   headless  frames per second of the wasm headless build under node
//             against the native build, the same frames and trace.
//
//   node --experimental-websocket bench/web_bench.mjs [SECONDS]
// (ZORVEX_BUILD and ZORVEX_WEB_BUILD name the build folders.)
import { readFileSync, writeFileSync, readdirSync } from 'node:fs';
import { gzipSync, gunzipSync } from 'node:zlib';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { spawnSync } from 'node:child_process';
import { Browser } from '../tests/web/browser.mjs';
import { NATIVE, WEB, tempDir } from '../tests/web/support.mjs';

const SECONDS = Number(process.argv[2] || 10);
const page = join(WEB, 'zorvex.html');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };

// --- size
const bytes = readFileSync(page);
const gzip = (b) => gzipSync(b, { level: 9 }).length;
// As gzip -9 counts it (its deflate differs a little from zlib's).
const gzip9 = (b) => spawnSync('gzip', ['-9', '-n', '-c'], { input: b, maxBuffer: 64 << 20 }).stdout.length;
{
  // The parts, each gzipped alone: the WebAssembly (gzipped inside the page,
  // as base64), the blocks (picture and text, base64), the player's script
  // around it, the script of "Save as video" and the rest.
  const text = bytes.toString('latin1');
  const wasm = /"([A-Za-z0-9+/=]{20000,})"/.exec(text);
  const blocks = /<script[^>]*id="zorvex-blocks"[^>]*>[^<]*<\/script>/.exec(text);
  const scripts = [...text.matchAll(/<script(?: type="text\/plain" id="zorvex-video")?>([\s\S]*?)<\/script>/g)];
  const video = scripts.find((m) => m[1].includes('Save as video'));
  const player = scripts.find((m) => m !== video && !m[1].includes('zorvex-video'));
  let shell = text;
  for (const m of [blocks, ...scripts]) if (m) shell = shell.replace(m[0], '');
  const noVideo = Buffer.from(video ? text.replace(video[0], '') : text, 'latin1');
  const gz = gzip9(bytes);
  console.log(`size      ${bytes.length} bytes raw, ${gz} bytes gzipped (${(gz / 1000).toFixed(1)} kB; target <= 80 kB); ` +
    `without the video script ${noVideo.length} raw, ${gzip9(noVideo)} gzipped`);
  const part = (name, s) => s ? `${name} ${s.length} (${gzip(Buffer.from(s, 'latin1'))} gzipped)` : `${name} -`;
  const wasmBytes = wasm ? gunzipSync(Buffer.from(wasm[1], 'base64')).length : 0;
  const around = player && wasm ? player[1].replace(wasm[0], '""') : player?.[1];
  console.log(`          ${part('WebAssembly', wasm?.[1])}, ${wasmBytes} unpacked; ${part('blocks', blocks?.[0])}; ` +
    `${part('script', around)}; ${part('video script', video?.[1])}; ${part('shell', shell)}`);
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
const barePath = join(tempDir('bench'), 'bare.html');
writeFileSync(barePath, bare);

const browser = await Browser.launch({ width: 800, height: 600 });
try {
  // --- start: navigation to the first frame
  const starts = [];
  for (let i = 0; i < 10; ++i) {
    const p = await browser.newPage();
    await p.goto(pathToFileURL(page).href);
    await p.until('window.zorvex && zorvex.firstFrameMs !== null', 10000);
    starts.push(await p.eval('zorvex.firstFrameMs'));
    await p.close();
  }
  console.log(`start     first frame ${median(starts).toFixed(1)} ms after navigation (median of 10; ` +
    `${Math.min(...starts).toFixed(1)}-${Math.max(...starts).toFixed(1)}; target < 100 ms)`);

  // --- address: from the hashchange to the run the new fragment starts
  // or the line that refuses it (polled between tasks, so a reading that
  // blocks the tab shows in the figure), and from setting location.hash,
  // which takes the browser a while of its own at a megabyte
  {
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
      const p = await browser.newPage();
      await p.send('Page.addScriptToEvaluateOnNewDocument',
        { source: "addEventListener('hashchange', () => { window.hashSeen = performance.now(); })" });
      await p.goto(`${pathToFileURL(page).href}#clock=virtual`);
      await p.until('window.zorvex && zorvex.state === "running"', 10000);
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
      rows.push(`          ${what}, ${r.bytes} bytes: ${r.state === 'refused' ? 'refused in one line' : 'read and started'} ` +
        `${r.event.toFixed(1)} ms after the hashchange (${r.set.toFixed(1)} ms after setting it)`);
    }
    console.log(`address   a new fragment (target: a 1 MB one read in < 50 ms or refused in one line)\n${rows.join('\n')}`);
  }

  // --- CPU: the page in the scroller, then the bare page, one tab at a time
  async function cpu(url, ready, counter, clock = counter) {
    const p = await browser.newPage({ width: 1920, height: 1080 });
    await p.goto(url);
    await p.until(ready, 20000);
    await sleep(1000);
    const f0 = await p.eval(counter), c0 = await p.eval(clock);
    const t0 = treeTicks(browser.proc.pid), w0 = Date.now();
    await p.send('Performance.enable');
    const m0 = Object.fromEntries((await p.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    await sleep(SECONDS * 1000);
    const m1 = Object.fromEntries((await p.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const t1 = treeTicks(browser.proc.pid), w1 = Date.now();
    const f1 = await p.eval(counter), c1 = await p.eval(clock);
    await p.close();
    const wall = (w1 - w0) / 1000;
    return { share: (t1 - t0) / 100 / wall, script: (m1.ScriptDuration - m0.ScriptDuration) / wall,
      fps: (f1 - f0) / wall, clock: (c1 - c0) / wall };
  }
  const pct = (x) => (100 * x).toFixed(1) + ' %';
  const base = await cpu(pathToFileURL(barePath).href, 'window.frames_drawn > 10', 'window.frames_drawn');
  console.log(`CPU       at 1920x1080, over ${SECONDS} s each: bare canvas page ${pct(base.share)} of a core ` +
    `(${base.fps.toFixed(1)} draws/s)`);
  for (const look of ['crisp', 'vga', 'smooth']) {
    const ours = await cpu(`${pathToFileURL(page).href}#look=${look}`, 'window.zorvex && zorvex.frame > 250',
      'zorvex.shown', 'zorvex.frame');
    console.log(`          #look=${look.padEnd(6)} ${pct(ours.share)} (its script ${pct(ours.script)}, ` +
      `${ours.fps.toFixed(1)} frames shown/s, retraces at ${ours.clock.toFixed(2)} Hz): ` +
      `${(ours.share / base.share).toFixed(2)}x the bare page`);
  }
} finally {
  await browser.close();
}

// --- headless: wasm under node against native, fastest of 3 interleaved
function timed(cmd, args) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(cmd, args, { cwd: NATIVE, encoding: 'utf8' });
  if (r.status !== 3) throw new Error(`${cmd} ${args.join(' ')}: exit ${r.status} ${r.stderr}`);
  return Number(process.hrtime.bigint() - t0) / 1e9;
}
for (const traced of [false, true]) {
  const frames = traced ? 20000 : 400000;
  const dir = tempDir('bench');
  const args = ['--headless', '--max-frames', String(frames), ...(traced ? ['--trace', join(dir, 't.txt')] : [])];
  let native = Infinity, wasm = Infinity;
  for (let i = 0; i < 3; ++i) {
    native = Math.min(native, timed(join(NATIVE, 'zorvex.exe'), args));
    wasm = Math.min(wasm, timed(process.execPath, [join(WEB, 'zorvex-headless.js'), ...args]));
  }
  console.log(`headless  ${frames} frames${traced ? ' with the trace' : ''}: wasm ${(frames / wasm).toFixed(0)} frames/s, ` +
    `native ${(frames / native).toFixed(0)} frames/s (wasm at ${(100 * native / wasm).toFixed(0)} % of native)`);
}

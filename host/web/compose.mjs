// The one way a page of ours is put together:
//   node compose.mjs script --entry E.js --out OUT.js [--banner TEXT] [--facts zorvex-web-facts.json]
//   node compose.mjs player --shell shell.html --glue zorvex-page.js --wasm zorvex-page.wasm
//                    --entry player/main.js --later player/later.js --video zorvex-video.js
//                    --tune zorvex-tune.js --out zorvex-page.html
//   node compose.mjs tune --glue zorvex-tune-wasm.js --wasm zorvex-tune-wasm.wasm --entry tune/main.js --out zorvex-tune.js
//   node compose.mjs maker --shell maker.html --glue zorvex-maker-wasm.js --wasm zorvex-maker-wasm.wasm
//                    --entry maker/main.js --worker maker/worker.js --loader video/from_template.js
//                    --template zorvex-page.html --blocks zorvex-blocks.json [--tunes A.mod,B.xm] --out zorvex-maker.html
// Every script is ES modules bundled by esbuild and then shortened by
// terser (bundle(), shorten()): terser's compression leaves out what no code
// reaches in emscripten's runtime, which esbuild keeps (a tenth of the
// player's script). Every WebAssembly is gzipped by zopfli and carried as
// base64 in a variable before its module (shared/packed_wasm.js unpacks
// it), outside what terser sees. Everything else a page carries is left as it is.
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));
const [kind, ...rest] = process.argv.slice(2);
const args = {};
for (let i = 0; i < rest.length; i += 2) args[rest[i].replace(/^--/, '')] = rest[i + 1];
function need(...names) {
  for (const k of names) if (!args[k]) fail(`--${k} is missing`);
}
function fail(why) {
  console.error(`compose.mjs ${kind}: ${why}`);
  process.exit(1);
}
function load(name, debian) {
  try {
    return require(name);
  } catch {
    return fail(`no ${name} (${debian})`);
  }
}
const esbuild = load('esbuild', 'npm: ./setup.sh web');
const terser = load('terser', 'Debian: node-terser; NODE_PATH=/usr/share/nodejs');
const read = (p) => readFileSync(p, 'utf8');

// A script's text ends at the first "</script".
function scriptSafe(text, what) {
  if (/<\/script/i.test(text)) fail(`${what} holds '</script', which would end the page's script element`);
  return text;
}

// The entry's modules as one script (an IIFE), and the licence notices
// of what it bundles (legal comments), which shorten() would lose.
// The program's facts (--facts, zorvex-web-facts.json) as ZORVEX_<NAME>.
function facts() {
  if (!args.facts) return {};
  return Object.fromEntries(Object.entries(JSON.parse(read(args.facts))).map(([k, v]) => [`ZORVEX_${k.toUpperCase()}`, v]));
}

async function bundle(entry, define = {}) {
  define = { ...facts(), ...define };
  const r = await esbuild.build({
    entryPoints: [resolve(entry)], bundle: true, format: 'iife', target: 'es2020', minify: true, charset: 'utf8',
    legalComments: 'external', outfile: 'out.js', write: false, logLevel: 'warning', absWorkingDir: here,
    define: Object.fromEntries(Object.entries(define).map(([k, v]) => [k, JSON.stringify(v)])),
  });
  const file = (end) => r.outputFiles.find((f) => f.path.endsWith(end))?.text ?? '';
  return { code: file('out.js'), legal: file('.LEGAL.txt') };
}

// `toplevel`: the script's own names may be renamed and dropped (no other
// script reads them).
async function shorten(code, toplevel = true) {
  // A '$' and a word are the bridge's hooks, shortened alike in the
  // program's module and the page's script, which are one script
  // (emscripten's own short names, '$' among them, stay).
  const small = await terser.minify(code, { ecma: 2020, toplevel, compress: { passes: 2 },
    mangle: { properties: { regex: /^\$[a-z][A-Za-z]{2,}$/ } } });
  if (small.error) throw small.error;
  return small.code;
}

// The WebAssembly at `path` gzipped by zopfli (a fifteenth smaller than
// zlib's best, in the same format), as base64.
function packedWasm(path) {
  const zopfli = spawnSync('zopfli', ['--gzip', '-c', path], { maxBuffer: 64 << 20 });
  if (zopfli.error || zopfli.status !== 0) fail(`zopfli failed (Debian: zopfli): ${zopfli.error?.message ?? zopfli.stderr}`);
  return zopfli.stdout.toString('base64');
}

// emscripten's module without its export for CommonJS and AMD: our pages
// load it as a script, and these few lines are beyond what terser drops.
function glue(path) {
  return read(path).replace(/\nif \(typeof exports === 'object' && typeof module === 'object'\)\n[\s\S]*$/, '\n');
}

function write(out, text) {
  writeFileSync(`${out}.part`, text);
  renameSync(`${out}.part`, out);
}

// A script of its own (the video's): the banner, the script, the notices
// of what it bundles at its end.
async function script() {
  need('entry', 'out');
  const { code, legal } = await bundle(args.entry);
  const banner = args.banner ? `${args.banner}\n` : '';
  // One comment, the notices' own comment marks turned as esbuild turns them.
  const notices = legal.trim() ? `/*! ${legal.trim().replace(/\/\*/g, '(*').replace(/\*\//g, '*)')}\n*/\n` : '';
  write(args.out, scriptSafe(`${banner}${await shorten(code)}\n${notices}`, args.entry));
}

// The tune's script: its module and WebAssembly with its page side, one
// script for the player's template to hold (as the player's own, but run
// later, and only for an intro with a tune).
async function tune() {
  need('glue', 'wasm', 'entry', 'out');
  const code = `var zorvexTuneWasm="${packedWasm(args.wasm)}";\n${await shorten(`${glue(args.glue)}\n${(await bundle(args.entry)).code}`)}\n`;
  write(args.out, scriptSafe(code, 'the tune script'));
}

// The player's template: the module and its WebAssembly and the page's
// script in one script, and after it the video script, held back until
// the show's first frame by later.js, and the tune's, which
// player/sound.js runs after that frame where the intro has a tune.
async function player() {
  need('shell', 'glue', 'wasm', 'entry', 'out');
  const shell = read(args.shell);
  if (!shell.includes('{{{ SCRIPT }}}')) fail(`${args.shell} has no {{{ SCRIPT }}}`);
  const page = (await bundle(args.entry)).code;
  // The WebAssembly goes in front of what is shortened, which would copy
  // the string where it is read.
  const code = `var zorvexWasm="${packedWasm(args.wasm)}";\n${await shorten(`${glue(args.glue)}\n${page}`)}`;
  let scripts = `<script>\n${scriptSafe(code, 'the player script')}\n</script>`;
  if (args.video) {
    const later = await shorten((await bundle(args.later)).code);
    scripts += `\n<script type="text/plain" id="zorvex-video">\n${scriptSafe(read(args.video), args.video)}</script>` +
      `\n<script>\n${scriptSafe(later, args.later)}\n</script>`;
  }
  if (args.tune) scripts += `\n<script type="text/plain" id="zorvex-tune">\n${scriptSafe(read(args.tune), args.tune)}</script>`;
  write(args.out, shell.replace('{{{ SCRIPT }}}', () => scripts));
}

// A literal whose bytes, UTF-8 encoded, are the text's exactly: with every
// '<' escaped a script holds no "</script" and no "<!--".
const literal = (s) => JSON.stringify(s).replace(/</g, '\\u003c').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');

// The maker's data: the player template and the blocks of the show's own
// intro, as the container's own scanner found them in zorvex.exe
// (build-container --blocks).
function makerData() {
  const template = readFileSync(args.template);
  const templateText = template.toString('utf8');
  if (!Buffer.from(templateText, 'utf8').equals(template)) fail(`${args.template} is not UTF-8`);
  const blocks = JSON.parse(read(args.blocks));
  return 'window.ZORVEX_MAKER_DATA = {\n' +
    `  template: ${literal(templateText)},\n` +
    `  intro: { textOffset: ${blocks.textOffset}, pictureOffset: ${blocks.pictureOffset}, textLength: ${blocks.textLength}, base64: ${literal(blocks.base64)} },\n` +
    `  tunes: [${ownTunes().join(', ')}],\n};\n`;
}

// Our own tunes (--tunes, a list split by ','): each file's name and its
// bytes as base64.
function ownTunes() {
  return (args.tunes || '').split(',').filter(Boolean).sort().map((path) =>
    `{ file: ${literal(path.replace(/^.*\//, ''))}, base64: ${literal(readFileSync(path).toString('base64'))} }`);
}

// The maker page: its data; the module with its WebAssembly in #maker-wasm
// (whose text the page starts its worker with: the module's names stay);
// the page's script, which carries the worker's own; the video's loader.
async function maker() {
  need('shell', 'glue', 'wasm', 'entry', 'worker', 'template', 'blocks', 'out');
  const shell = read(args.shell);
  if (!shell.includes('{{{ DATA }}}') || !shell.includes('{{{ SCRIPT }}}')) fail(`${args.shell} lacks a place`);
  const module = `var zorvexMakerWasm="${packedWasm(args.wasm)}";\n${await shorten(glue(args.glue), false)}`;
  const worker = await shorten((await bundle(args.worker)).code);
  const page = await shorten((await bundle(args.entry, { ZORVEX_WORKER: worker })).code);
  const video = args.loader ? await shorten((await bundle(args.loader)).code) : '';
  const scripts = `<script id="maker-wasm">\n${scriptSafe(module, 'the maker module')}\n</script>\n` +
    `<script>\n${scriptSafe(page, args.entry)}\n</script>` + (video ? `\n<script>\n${scriptSafe(video, args.loader)}\n</script>` : '');
  write(args.out, shell.replace('{{{ DATA }}}', () => `<script>\n${makerData()}</script>`)
    .replace('{{{ SCRIPT }}}', () => scripts));
}

const kinds = { script, player, maker, tune };
if (!kinds[kind]) fail('the first argument is script, player, maker or tune');
await kinds[kind]();

// Puts the maker page together:
//   node compose.mjs --shell maker.html --script maker.js --wasm zorvex-maker-wasm.js
//                    --template zorvex-page.html --blocks zorvex-blocks.json --out zorvex-maker.html
//                    [--video from_template.js]
// The shell's {{{ DATA }}} becomes a script with the player template (a
// string literal whose bytes, UTF-8 encoded, are the template's exactly)
// and the blocks of the show's own intro, as the container's own scanner
// found them in zorvex.exe (build-container --blocks); {{{ SCRIPT }}}
// the maker's WebAssembly module (in the element #maker-wasm, whose text
// the page also starts as a worker) and the page's own script.
import { readFileSync, writeFileSync, renameSync } from 'node:fs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const k of ['shell', 'script', 'wasm', 'template', 'blocks', 'out'])
  if (!args[k]) throw new Error(`compose.mjs: --${k} is missing`);

const read = (p) => readFileSync(p, 'utf8');
const template = readFileSync(args.template);
const templateText = template.toString('utf8');
if (!Buffer.from(templateText, 'utf8').equals(template)) throw new Error(`${args.template} is not UTF-8`);
const blocks = JSON.parse(read(args.blocks));

// A script's text ends at the first "</script"; with every '<' escaped it
// holds no such thing, and no "<!--" either.
const literal = (s) => JSON.stringify(s).replace(/</g, '\\u003c').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
const data = 'window.ZORVEX_MAKER_DATA = {\n' +
  `  template: ${literal(templateText)},\n` +
  `  intro: { textOffset: ${blocks.textOffset}, pictureOffset: ${blocks.pictureOffset}, textLength: ${blocks.textLength}, base64: ${literal(blocks.base64)} },\n};\n`;
const wasm = read(args.wasm);
const script = read(args.script);
for (const [name, text] of [['wasm', wasm], ['script', script]])
  if (/<\/script/i.test(text)) throw new Error(`${name} holds '</script', which would end the page's script element`);
const shell = read(args.shell);
if (!shell.includes('{{{ DATA }}}') || !shell.includes('{{{ SCRIPT }}}')) throw new Error(`${args.shell} lacks a place`);
// The video's script after the page's own, which it uses.
const video = args.video ? read(args.video) : '';
if (/<\/script/i.test(video)) throw new Error(`${args.video} holds '</script', which would end the page's script element`);
const page = shell.replace('{{{ DATA }}}', () => `<script>\n${data}</script>`)
  .replace('{{{ SCRIPT }}}', () => `<script id="maker-wasm">\n${wasm}\n</script>\n<script>\n${script}</script>` +
    (video ? `\n<script>\n${video}</script>` : ''));
writeFileSync(args.out + '.part', page);
renameSync(args.out + '.part', args.out);

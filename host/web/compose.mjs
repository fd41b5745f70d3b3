// node compose.mjs SHELL SCRIPT WASM OUT [VIDEO]
// Puts the page together: the shell with the compiled script in it,
// shortened by terser, and the WebAssembly gzipped (by zopfli) and as
// base64 in front of the script (host/web/load.js unpacks it), and after it
// the video script as it is (already bundled and shortened), held back
// until the show's first frame by host/web/video/later.js. Everything
// else the page carries is left as it is.
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';

const [shellPath, scriptPath, wasmPath, out, videoPath] = process.argv.slice(2);
const require = createRequire(import.meta.url);
let terser;
try {
  terser = require('terser');
} catch {
  console.error('compose.mjs: no terser (Debian: node-terser; NODE_PATH=/usr/share/nodejs)');
  process.exit(1);
}
const shell = readFileSync(shellPath, 'utf8');
const script = readFileSync(scriptPath, 'utf8');
// zopfli packs it a fifteenth smaller than zlib's best, in the same format.
const zopfli = spawnSync('zopfli', ['--gzip', '-c', wasmPath], { maxBuffer: 64 << 20 });
if (zopfli.error || zopfli.status !== 0) {
  console.error(`compose.mjs: zopfli failed (Debian: zopfli): ${zopfli.error?.message ?? zopfli.stderr}`);
  process.exit(1);
}
const wasm = zopfli.stdout.toString('base64');
// The whole script is one scope: what no code reaches (the runtime's library
// functions this program never calls) is left out, the rest renamed.
const small = await terser.minify(`var zorvexWasm="${wasm}";\n${script}`,
  { ecma: 2020, toplevel: true, compress: { passes: 2 }, mangle: true });
if (small.error) throw small.error;
const code = `${small.code}\n`;
if (code.includes('</script')) throw new Error(`${scriptPath} holds '</script', which would end the page's script`);
if (!shell.includes('{{{ SCRIPT }}}')) throw new Error(`${shellPath} has no {{{ SCRIPT }}}`);
let scripts = `<script>\n${code}</script>`;
if (videoPath) {
  const video = readFileSync(videoPath, 'utf8');
  if (/<\/script/i.test(video)) throw new Error(`${videoPath} holds '</script', which would end the page's script`);
  const later = readFileSync(new URL('./video/later.js', import.meta.url), 'utf8');
  scripts += `\n<script type="text/plain" id="zorvex-video">\n${video}</script>\n<script>\n${later}</script>`;
}
writeFileSync(`${out}.part`, shell.replace('{{{ SCRIPT }}}', () => scripts));
renameSync(`${out}.part`, out);

// The intro's tune: none, one of our own, or a module file. Each is
// checked by the tune's own player as every host takes it (the player
// template's tune script, which this page carries inside that template
// and runs once a tune is first chosen); the preview's loudspeaker plays
// it, the downloaded page carries it, the link cannot.
import { $, state, say, changed } from './state.js';
import { M, withBytes, lastError } from './wasm.js';
import { fromBase64 } from '../shared/packed_wasm.js';

const DATA = window.ZORVEX_MAKER_DATA;
const choice = $('tune'), file = $('tune-file');
let player = null, current = '';

// Our own tunes by their file's name: "star-drift.xm" is "Star drift (XM)".
const ownName = (f) => {
  const [base, ext] = [f.replace(/\.[^.]*$/, ''), f.replace(/^.*\./, '')];
  return base.charAt(0).toUpperCase() + base.slice(1).replace(/-/g, ' ') + ` (${ext.toUpperCase()})`;
};

function tunePlayer() {
  if (!player) {
    player = new Promise((resolve, reject) => {
      const opening = '<script type="text/plain" id="zorvex-tune">\n', t = DATA.template, at = t.indexOf(opening);
      if (at < 0) return reject(new Error('this maker carries no tune player'));
      const start = at + opening.length;
      const script = document.createElement('script');
      script.src = URL.createObjectURL(new Blob([t.slice(start, t.indexOf('<\/script>', start))], { type: 'text/javascript' }));
      script.onload = () => window.zorvexTune.ready.then(() => resolve(window.zorvexTune), reject);
      script.onerror = () => reject(new Error('its player did not load'));
      document.body.append(script);
    });
    player.catch(() => { player = null; });
  }
  return player;
}

// The module `bytes`, named `name`, as the intro's tune, or its refusal in
// one line (the tune before stays).
async function take(bytes, name, value) {
  say('tune', `Reading ${name}…`, '');
  let line;
  try {
    const p = (await tunePlayer()).open(bytes);
    line = p.describe();
    p.close();
  } catch (e) {
    choice.value = current;
    say('tune', `${name} cannot be played: ${e.message}`, 'bad');
    return;
  }
  if (!withBytes(bytes, (p, n) => M._zorvex_maker_tune(p, n))) {
    choice.value = current;
    say('tune', `${name} cannot go into the intro: ${lastError()}`, 'bad');
    return;
  }
  current = value;
  state.tune = { name, bytes: bytes.length, line };
  say('tune', `${name}: ${line}, ${bytes.length} bytes. The preview's loudspeaker plays it.`, 'good');
  changed();
}

function none() {
  current = '';
  M._zorvex_maker_tune(0, 0);
  state.tune = null;
  say('tune', 'No tune: the intro is silent, as the original was.', '');
  changed();
}

export function listenForTunes() {
  const fileOption = choice.querySelector('option[value=file]');
  DATA.tunes.forEach((t, i) => fileOption.before(new Option(ownName(t.file), String(i))));
  choice.addEventListener('change', () => {
    const v = choice.value;
    if (v === '') none();
    else if (v === 'file') file.click();
    else take(fromBase64(DATA.tunes[+v].base64), ownName(DATA.tunes[+v].file), v);
  });
  file.addEventListener('change', async () => {
    const f = file.files[0];
    file.value = '';
    if (!f) { choice.value = current; return; }
    // More than the container carries is refused before it is read.
    if (f.size > ZORVEX_TUNE_MAX_BYTES) {
      choice.value = current;
      say('tune', `${f.name} is ${f.size} bytes, more than an intro carries (${ZORVEX_TUNE_MAX_BYTES}).`, 'bad');
      return;
    }
    take(new Uint8Array(await f.arrayBuffer()), f.name, 'file');
  });
  // Reopened by the browser with a choice kept, the choice is taken anew.
  if (choice.value) choice.dispatchEvent(new Event('change'));
}

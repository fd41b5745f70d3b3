// The intro's tune on the page: the loudspeaker in the toolbar, the one
// way sound starts (a key, a click or a tap ends the show, and browsers
// start sound only from a press). The program hands over the run's tune
// and the DAC of every retrace (bridge.js: tune, tuneFrame); the tune's
// own script (host/web/tune/main.js, held unrun in the page) renders and
// plays them. It is run after the show's first frame, for an intro with
// a tune only; until then the retraces wait here with their DACs, one
// entry for each run of retraces with the same DAC.
import { Z } from './show.js';
import { say, showTools } from './ui.js';

const S = window.zorvexSound = {
  tune: null,      // the run's module, or null
  runs: 0,         // a new run starts the tune anew
  held: [],        // { n, end, dac }: retraces n to end, before the tune's script came
  on: false,       // the sound is wanted and may play
  context: null,   // the AudioContext, once a press (or sound=on) made it
  player: null,    // the tune's script, once it is there
  stats: { rendered: 0, crc: 0, posted: 0, played: 0, peak: 0, queued: 0 },
  say: (text) => say(text),
};
// For tests: whether sound is on and what the tune's script rendered and
// the worklet played (sample pairs), the context's state.
Z.sound = () => ({ ...S.stats, on: S.on, tune: !!S.tune, loaded: !!S.player,
  state: S.context ? S.context.state : 'none', rate: S.context ? S.context.sampleRate : 0 });

const tools = document.getElementById('tools');
let button = null;
const ICON = '<svg width="20" height="20" viewBox="0 0 20 20" fill="none" stroke="currentColor" stroke-width="2">' +
  '<path d="M3 7h3l5-4v14l-5-4H3z" fill="currentColor"/><path class="on" d="M14 7a4 4 0 0 1 0 6M16 4a8 8 0 0 1 0 12"/>' +
  '<path class="off" d="M14 7l5 6M19 7l-5 6"/></svg>';

function control() {
  if (button) return button;
  const style = document.createElement('style');
  style.textContent = '#sound[aria-pressed=true] .off, #sound[aria-pressed=false] .on { display: none; }';
  document.head.append(style);
  button = document.createElement('button');
  button.type = 'button';
  button.id = 'sound';
  button.innerHTML = ICON;
  button.addEventListener('click', (e) => { e.stopPropagation(); toggle(); });
  tools.prepend(button);
  showState();
  return button;
}
function showState() {
  if (!button) return;
  button.title = button.ariaLabel = S.on ? 'Sound off' : 'Sound on: the intro\'s tune';
  button.setAttribute('aria-pressed', String(S.on));
}

// The address remembers the choice (sound=on), where the browser lets the
// page change it; no new run comes of it.
function remember(on) {
  const parts = location.hash.replace(/^#/, '').split('&').filter((p) => p && !/^sound=/i.test(p));
  if (on) parts.push('sound=on');
  try {
    history.replaceState(history.state, '', parts.length ? '#' + parts.join('&') : location.pathname + location.search);
  } catch { /* a page that may not change its address */ }
}

// The context, at 48,000 Hz as the tune is rendered; null where there can
// be none (the worklet is for pages from a file, over https or from this
// machine only).
function context() {
  const A = window.AudioContext || window.webkitAudioContext;
  if (!S.context && A && window.isSecureContext && window.AudioWorkletNode) {
    try {
      S.context = new A({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch {
      S.context = new A({ latencyHint: 'interactive' });
    }
  }
  return S.context;
}
function setOn(on) {
  S.on = on;
  showState();
  if (S.player) S.player.sound(on);
}
export function toggle() {
  if (S.on) {
    setOn(false);
    S.context.suspend();
    remember(false);
    return;
  }
  const c = context();
  if (!c) {
    say('This browser plays the tune only in pages opened from a file or over https, not over plain http.');
    return;
  }
  c.resume();
  setOn(true);
  remember(true);
}
// sound=on: on at once where the browser says that it lets a page start
// sound unasked (Firefox); elsewhere the loudspeaker waits for its press
// (a context tried without one only warns on the console).
function soundUnasked() {
  if (!navigator.getAutoplayPolicy || navigator.getAutoplayPolicy('audiocontext') !== 'allowed') return;
  const c = context();
  if (!c || S.on) return;
  const running = () => {
    if (c.state === 'running' && !S.on && S.tune) setOn(true);
  };
  c.addEventListener('statechange', running);
  c.resume().then(running, () => {});
  running();
}

// The tune's script, run once after the first frame is up.
let asked = false;
function loadScript() {
  const held = document.getElementById('zorvex-tune');
  if (asked || !held || !S.tune) return;
  asked = true;
  requestAnimationFrame(() => {
    const script = document.createElement('script');
    script.textContent = held.textContent;
    document.body.append(script);
  });
}
window.addEventListener('zorvex-frame', loadScript);
setTimeout(loadScript, 1000);

// The hooks of the run (bridge.js says what each may do).
export function tune(bytes) {
  S.tune = bytes.length ? bytes : null;
  S.runs++;
  S.held = [];
  if (S.tune) control().hidden = false;
  else if (button) button.hidden = true;
  if (S.player) S.player.run();
  else if (S.tune && Z.shown) loadScript();
}
export function tuneFrame(n, dac) {
  if (S.player) return S.player.frame(n, dac);
  const last = S.held[S.held.length - 1];
  if (last && last.end === n - 1 && last.dac.every((v, i) => v === dac[i])) last.end = n;
  else S.held.push({ n, end: n, dac: dac.slice() });
}
// A run starts (after show.js's start): the hint names the loudspeaker
// where there is a tune, and the toolbar shows with it.
export function started(wanted) {
  if (!S.tune) return;
  say('A key, a click or a tap ends the show; the loudspeaker at the top right plays its tune.');
  showTools();
  if (wanted) soundUnasked();
}

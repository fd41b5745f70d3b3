// The show as the page runs it: window.zorvex (the interface that tests
// and scripted links use; canvas.js adds the picture's part) over the
// show's state (state.js), and the hooks of the run for the bridge.
import { ShowState } from './state.js';
import { showLine, hideLine, say } from './ui.js';
import { program } from '../bridge.js';

const state = new ShowState();
let addressChanged = 0, locks = 0;

// The state as tests see it: paused on the virtual clock is running.
const publicState = () => (state.name === 'paused' ? 'running' : state.name);

export const Z = window.zorvex = {
  get state() { return publicState(); },
  frame: 0, shown: 0, exitCode: null, virtual: false, firstFrameMs: null, starts: 0,
  settings: null,
  status() { return { state: Z.state, frame: Z.frame, shown: Z.shown, exitCode: Z.exitCode }; },
  // Virtual clock: runs the program to retrace n (or to its end) and
  // resolves with the status; the screen then shows frame n.
  runTo(n) {
    return new Promise((resolve) => {
      const name = state.name;
      if (name === 'ended' || name === 'refused' || (name === 'paused' && Z.frame >= n)) return resolve(Z.status());
      state.target = n;
      state.runner = resolve;
      state.wake();
    });
  },
  playAgain() { document.getElementById('again').click(); },
  screenText: () => program.screenText(),
};

// "Play again", and a new address (the show starts anew with its settings).
function anew() {
  state.move('anew');
  Z.exitCode = null;
  Z.frame = 0;
  state.target = 1;
  state.wake();
}
export const playAgain = () => { if (state.waiting) anew(); };

export function listenForAddress() {
  window.addEventListener('hashchange', () => { addressChanged = 1; anew(); });
  // Caps Lock and Num Lock as the key table wants them; this listener runs
  // before the program's own.
  window.addEventListener('keydown', (e) => {
    locks = (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }, true);
}

const ownTitle = document.title;
// The hooks of the run (bridge.js says what each may do).
export const runHooks = {
  hash: () => location.hash,
  title: (title) => { document.title = title || ownTitle; },
  blocks() {
    const el = document.getElementById('zorvex-blocks');
    return el && [el.textContent, el.dataset.textOffset, el.dataset.pictureOffset, el.dataset.textLength];
  },
  addressChanged: () => addressChanged,
  lockState: () => locks,
  start(on, look, pace) {
    Z.virtual = on;
    Z.settings = { look, pace };
    state.move('start');
    ++Z.starts;
    Z.restartCount();
    addressChanged = 0;
    hideLine();
    say('A key, a click or a tap ends the show.');
  },
  virtualTarget: () => state.target,
  virtualPause(n) {
    Z.frame = n;
    state.move('pause');
    return state.hold(Z.status(), false);
  },
  ended(code, note) {
    state.move('end');
    Z.exitCode = code;
    showLine('The show ended with exit code ' + code + (note ? ' (' + note + ')' : '') + '.', true);
    return state.hold(Z.status(), true);
  },
  refuse(why) {
    state.move('refuse');
    showLine(why, false);
    return state.hold(Z.status(), true);
  },
};

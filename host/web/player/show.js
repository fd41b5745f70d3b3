// The show as the page runs it: window.zorvex (the interface that tests
// and scripted links use; canvas.js adds the picture's part) over the
// show's state (state.js), and the hooks of the run for the bridge.
import { stateName, virtualTarget, move, hold, runOn, wake, waitingAtEnd } from './state.js';
import { showLine, hideLine, say, unsay } from './ui.js';
import { screenText } from '../bridge.js';

let addressChanged = 0, locks = 0;
// Whether a script has run the virtual clock in this page, and the wait
// before a page on it that no script runs says why it stands still.
let scripted = false, frozenTimer = 0;
const FROZEN_MS = 1500;

// The state as tests see it: paused on the virtual clock is running.
const publicState = () => (stateName() === 'paused' ? 'running' : stateName());

export const Z = window.zorvex = {
  get state() { return publicState(); },
  frame: 0, shown: 0, exitCode: null, virtual: false, firstFrameMs: null, starts: 0,
  settings: null,
  status() { return { state: Z.state, frame: Z.frame, shown: Z.shown, exitCode: Z.exitCode }; },
  // Virtual clock: runs the program to retrace n (or to its end) and
  // resolves with the status; the screen then shows frame n.
  runTo(n) {
    if (!scripted) {
      scripted = true;
      clearTimeout(frozenTimer);
      unsay();
    }
    return new Promise((resolve) => {
      const name = stateName();
      if (name === 'ended' || name === 'refused' || (name === 'paused' && Z.frame >= n)) return resolve(Z.status());
      runOn(n, resolve);
    });
  },
  playAgain() { document.getElementById('again').click(); },
  screenText: () => screenText(),
};

// "Play again", and a new address (the show starts anew with its settings).
function anew() {
  move('anew');
  Z.exitCode = null;
  Z.frame = 0;
  wake(1);
}
export const playAgain = () => { if (waitingAtEnd()) anew(); };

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
export const hash = () => location.hash;
export function title(text) { document.title = text || ownTitle; }
export function blocks() {
  const el = document.getElementById('zorvex-blocks');
  return el && [el.textContent, el.dataset.textOffset, el.dataset.pictureOffset, el.dataset.textLength];
}
export const changedAddress = () => addressChanged;
export const lockState = () => locks;
export function start(on, look, pace) {
  Z.virtual = on;
  Z.settings = { look, pace };
  move('start');
  ++Z.starts;
  Z.restartCount();
  addressChanged = 0;
  hideLine();
  say('A key, a click or a tap ends the show.');
  // A shared link with clock=virtual would stand on its first frame
  // without a word.
  clearTimeout(frozenTimer);
  if (on && !scripted)
    frozenTimer = setTimeout(() => {
      if (!scripted && stateName() === 'paused')
        say('The show stands still: this address asks for clock=virtual, which runs it only as far as a ' +
          'script asks. Take "clock=virtual" out of the address to play it.', 0);
    }, FROZEN_MS);
}
export { virtualTarget };
export function virtualPause(n) {
  Z.frame = n;
  move('pause');
  return hold(Z.status(), false);
}
export function ended(code, note) {
  move('end');
  Z.exitCode = code;
  showLine('The show has ended.', 'exit code ' + code + (note ? ' (' + note + ')' : ''), true);
  return hold(Z.status(), true);
}
export function refuse(why) {
  move('refuse');
  // For the person who got the link or the page; the program's reason
  // beneath, for whoever made it.
  showLine(location.hash.length > 1 ? 'This link cannot be played.' : 'This page cannot play the show.', why, false);
  return hold(Z.status(), true);
}
export function refuseShared(why) {
  move('refuse');
  // A short link's failure is already said for the person who got it.
  showLine(why, '', false);
  return hold(Z.status(), true);
}

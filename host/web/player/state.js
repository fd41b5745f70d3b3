// The show's state as the page sees it: one of a few named states and the
// moves between them, and the waits that hang on them (the program's, on
// the virtual clock and at its end; a test's runTo). Every move is told
// as a 'zorvex-state' event on the window (window.zorvex.state says
// where it led), so that nothing need poll.
//
//   loading   the program is not there yet
//   starting  a new run was asked for (Play again, a new address)
//   running   the program runs
//   paused    on the virtual clock, at the retrace it was asked to run to
//   ended     the program ended; it waits for Play again or a new address
//   refused   the address or the page's blocks were refused; it waits too
// Each move: the states it starts from, then the state it leads to.
const MOVES = {
  start: 'loading starting running running',  // running: after a video
  pause: 'running paused',
  resume: 'paused running',
  end: 'running starting ended',
  refuse: 'loading starting running ended refused refused',
  anew: 'loading starting running paused ended refused starting',
};

// The state, kept in this module alone (its names stay short in the page).
let name = 'loading';
let target = 1;        // the retrace the virtual clock runs to
let program = null;    // resolves the program's wait (paused, ended, refused)
let atEnd = false;     // the program's wait is its end's (or a refusal's)
let runner = null;     // resolves a runTo with the status

export const stateName = () => name;
export const virtualTarget = () => target;

// Makes move `move`; a move that does not start from the state there is
// is left out (and says so by returning false).
export function move(m) {
  const states = MOVES[m].split(' '), to = states.pop();
  if (!states.includes(name)) return false;
  name = to;
  window.dispatchEvent(new Event('zorvex-state'));
  return true;
}

// The program waits here (paused, or `end`: ended or refused) until
// woken; a runTo that waited is answered with `status`.
export function hold(status, end) {
  answer(status);
  return new Promise((r) => { program = r; atEnd = end; });
}
function answer(status) {
  if (runner) { const r = runner; runner = null; r(status); }
}
// A runTo: the program runs on to retrace n, and `resolve` gets the
// status where it next waits.
export function runOn(n, resolve) {
  target = n;
  runner = resolve;
  wake();
}
// The program goes on where it waits (from the start where `n` is 1).
export function wake(n = target) {
  target = n;
  if (name === 'paused') move('resume');
  if (program) { const r = program; program = null; r(); }
}
// The program waits at its end (or at a refusal).
export const waitingAtEnd = () => program !== null && atEnd;

// The show's state as the page sees it: one of a few named states and the
// moves between them, and the waits that hang on them (the program's, on
// the virtual clock and at its end; a test's runTo). Every move is told
// as a 'zorvex-state' event on the window, so that nothing need poll.
//
//   loading   the program is not there yet
//   starting  a new run was asked for (Play again, a new address)
//   running   the program runs
//   paused    on the virtual clock, at the retrace it was asked to run to
//   ended     the program ended; it waits for Play again or a new address
//   refused   the address or the page's blocks were refused; it waits too
const MOVES = {
  start: { from: ['loading', 'starting', 'running'], to: 'running' },  // running: after a video
  pause: { from: ['running'], to: 'paused' },
  resume: { from: ['paused'], to: 'running' },
  end: { from: ['running', 'starting'], to: 'ended' },
  refuse: { from: ['loading', 'starting', 'running', 'ended', 'refused'], to: 'refused' },
  anew: { from: ['loading', 'starting', 'running', 'paused', 'ended', 'refused'], to: 'starting' },
};

export class ShowState {
  constructor() {
    this.name = 'loading';
    this.target = 1;           // the retrace the virtual clock runs to
    this.program = null;       // resolves the program's wait (paused, ended, refused)
    this.atEnd = false;        // the program's wait is its end's (or a refusal's)
    this.runner = null;        // resolves a runTo with the status
  }

  // Makes move `move`; a move that does not start from the state there is
  // is left out (and says so by returning false).
  move(move) {
    const m = MOVES[move];
    if (!m.from.includes(this.name)) return false;
    this.name = m.to;
    window.dispatchEvent(new CustomEvent('zorvex-state', { detail: { state: this.name, move } }));
    return true;
  }

  // The program waits here (paused, or `atEnd`: ended or refused) until
  // woken; a runTo that waited is answered with `status`.
  hold(status, atEnd) {
    this.answer(status);
    return new Promise((r) => { this.program = r; this.atEnd = atEnd; });
  }
  answer(status) {
    if (this.runner) { const r = this.runner; this.runner = null; r(status); }
  }
  // The program goes on where it waits for the virtual clock.
  wake() {
    if (this.name === 'paused') this.move('resume');
    if (this.program) { const r = this.program; this.program = null; r(); }
  }
  // The program waits at its end (or at a refusal).
  get waiting() { return this.program !== null && this.atEnd; }
}

// The page around the program: fullscreen, the hint and the toolbar, clicks
// and taps, the end line with "Play again" and the credits, a new address,
// the blocks of the page, and window.zorvex, the interface that tests and
// scripted links use (the picture's part is canvas.js). `Module` is the
// program's module, before it starts.
export function pageSide(Module) {
  const $ = (id) => document.getElementById(id);
  const stage = $('stage'), screen = $('screen'), end = $('end'), endText = $('end-text'), again = $('again');
  const credits = $('credits'), hint = $('hint'), tools = $('tools'), full = $('full');
  let target = 1, paused = false, resume = null, waitingRun = null, waitingEnd = null;
  let filling = false, hintTimer = 0, toolsTimer = 0, clickTimer = 0;

  const Z = window.zorvex = {
    state: 'loading', frame: 0, shown: 0, exitCode: null, virtual: false, firstFrameMs: null, starts: 0,
    settings: null,
    status() { return { state: Z.state, frame: Z.frame, shown: Z.shown, exitCode: Z.exitCode }; },
    // Virtual clock: runs the program to retrace n (or to its end) and
    // resolves with the status; the screen then shows frame n.
    runTo(n) {
      return new Promise((resolve) => {
        if (Z.state === 'ended' || Z.state === 'refused' || (paused && Z.frame >= n)) return resolve(Z.status());
        target = n;
        waitingRun = resolve;
        wake();
      });
    },
    playAgain() { again.click(); },
    // The characters of the PC's text screen, 25 lines.
    screenText() { return Module.UTF8ToString(Module._zorvex_screen_text()); },
  };

  // The credits come with the end line, after the show or in place of it.
  function showLine(text, ended) {
    endText.textContent = text;
    again.hidden = !ended;
    credits.hidden = false;
    end.classList.add('on');
    if (ended) again.focus();
  }
  // The hint goes into the black bars (around the largest 4:3 box, where
  // the picture goes while the hint shows): below the picture where they
  // are there, else in the middle of the side bar (the foot of the window
  // is the look's note's), else (a window of 4:3 itself) over the
  // picture's lowest rows.
  function placeHint() {
    const s = hint.style, W = stage.clientWidth, H = stage.clientHeight;
    const below = Math.max(0, H - W * 3 / 4) / 2, side = Math.max(0, W - H * 4 / 3) / 2;
    s.left = s.width = '';
    const where = below >= hint.offsetHeight ? 0 : side >= 120 ? 1 : 2;
    if (where === 1) { s.left = 'auto'; s.width = Math.floor(side) + 'px'; }
    s.bottom = Math.floor(where === 1 ? (H - hint.offsetHeight) / 2 : where ? below : (below - hint.offsetHeight) / 2) + 'px';
    hint.classList.toggle('over', where === 2);
  }
  function say(text) {
    hint.textContent = text;
    hint.classList.add('on');
    placeHint();
    clearTimeout(hintTimer);
    hintTimer = setTimeout(() => hint.classList.remove('on'), 4000);
  }
  function showTools() {
    tools.classList.add('on');
    clearTimeout(toolsTimer);
    toolsTimer = setTimeout(() => tools.classList.remove('on'), 3000);
  }
  // The program goes on where it waits for the virtual clock.
  function wake() {
    if (resume) { const r = resume; resume = null; paused = false; r(); }
  }
  // "Play again", and a new address (the show starts anew with its settings).
  function anew() {
    Z.state = 'starting';
    Z.exitCode = null;
    Z.frame = 0;
    target = 1;
    wake();
    if (waitingEnd) { const r = waitingEnd; waitingEnd = null; r(); }
  }
  window.addEventListener('hashchange', () => { Module.zorvexAddressChanged = 1; anew(); });
  window.addEventListener('resize', placeHint);
  // Caps Lock and Num Lock as the key table wants them; this listener runs
  // before the program's own.
  window.addEventListener('keydown', (e) => {
    Module.zorvexLocks = (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }, true);
  again.addEventListener('click', () => { if (waitingEnd) anew(); });
  full.addEventListener('click', (e) => { e.stopPropagation(); toggleFullscreen(); showTools(); });
  // The page's own controls (the toolbar, the end line) are no key.
  const ours = (e) => e.target.closest && e.target.closest('#tools,#end');
  // A click is a key once it is clear that it is no double click.
  stage.addEventListener('click', (e) => {
    if (ours(e)) return;
    clearTimeout(clickTimer);
    if (e.detail < 2) clickTimer = setTimeout(() => Module._zorvex_press(), 300);
  });
  stage.addEventListener('dblclick', (e) => { if (!ours(e)) toggleFullscreen(); });
  stage.addEventListener('mousemove', showTools);
  // A tap is a key, except a first one near the window's edge, which shows
  // the toolbar. Taps are kept from turning into clicks.
  stage.addEventListener('touchstart', (e) => {
    if (ours(e)) return;
    e.preventDefault();
    const t = e.changedTouches[0], W = stage.clientWidth, H = stage.clientHeight;
    const edge = Math.max(48, Math.min(W, H) * 0.12);
    if (!tools.classList.contains('on') && (t.clientX < edge || t.clientY < edge || t.clientX > W - edge ||
        t.clientY > H - edge)) showTools();
    else Module._zorvex_press();
  }, { passive: false });

  // Without a fullscreen interface (a phone's browser) the control stretches
  // the picture over the window instead.
  function fill() {
    const W = stage.clientWidth, H = stage.clientHeight;
    screen.style.transform = filling ? `scale(${W / Math.min(W, H * 4 / 3)},${H / Math.min(H, W * 3 / 4)})` : '';
  }
  window.addEventListener('resize', fill);
  if (!stage.requestFullscreen && !stage.webkitRequestFullscreen) full.title = full.ariaLabel = 'Fill the window';
  function toggleFullscreen() {
    const d = document, on = d.fullscreenElement || d.webkitFullscreenElement;
    const ask = stage.requestFullscreen || stage.webkitRequestFullscreen;
    const quiet = (p) => p && p.catch && p.catch(() => {});
    if (on) quiet((d.exitFullscreen || d.webkitExitFullscreen).call(d));
    else if (!ask) { filling = !filling; fill(); }
    else if (d.fullscreenEnabled === false || d.webkitFullscreenEnabled === false)
      say('Fullscreen is not allowed here: the page that holds this one gives its frame no allow="fullscreen".');
    else quiet(ask.call(stage));
  }

  Module.zorvexHash = () => location.hash;
  // The title of the intro a link carries, or the page's own for none.
  const ownTitle = document.title;
  Module.zorvexTitle = (title) => { document.title = title || ownTitle; };
  // The blocks element as it is (its text and its three numbers), read and
  // checked by the program; nothing without one.
  Module.zorvexBlocks = () => {
    const el = $('zorvex-blocks');
    return el && [el.textContent, el.dataset.textOffset, el.dataset.pictureOffset, el.dataset.textLength];
  };
  // A run begins, with the address's settings.
  Module.zorvexStart = (on, look, pace) => {
    Z.virtual = on;
    Z.settings = { look, pace };
    Z.state = 'running';
    ++Z.starts;
    Z.restartCount();
    Module.zorvexAddressChanged = 0;
    paused = false;
    end.classList.remove('on');
    endText.textContent = '';
    again.hidden = credits.hidden = true;
    say('A key, a click or a tap ends the show.');
  };
  Module.zorvexAnimationFrame = () => new Promise((r) => requestAnimationFrame(() => r()));
  Module.zorvexYield = () => new Promise((r) => {
    const c = new MessageChannel();
    c.port1.onmessage = () => r();
    c.port2.postMessage(0);
  });
  Module.zorvexTarget = () => Math.min(target, 4294967295) >>> 0;
  Module.zorvexPause = (n) => {
    Z.frame = n;
    paused = true;
    if (waitingRun) { const r = waitingRun; waitingRun = null; r(Z.status()); }
    return new Promise((r) => { resume = r; });
  };
  const waitEnd = () => {
    if (waitingRun) { const r = waitingRun; waitingRun = null; r(Z.status()); }
    return new Promise((r) => { waitingEnd = r; });
  };
  Module.zorvexEnded = (code, note) => {
    Z.state = 'ended';
    Z.exitCode = code;
    paused = false;
    showLine('The show ended with exit code ' + code + (note ? ' (' + note + ')' : '') + '.', true);
    return waitEnd();
  };
  Module.zorvexRefuse = (why) => {
    Z.state = 'refused';
    showLine(why, false);
    return waitEnd();
  };
  Module.zorvexToggleFullscreen = toggleFullscreen;
  // No messages of the runtime on the console.
  Module.print = Module.printErr = () => {};
}

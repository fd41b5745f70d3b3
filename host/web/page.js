// The page around the program: fullscreen, the end line with "Play
// again", the blocks of the page, and window.zorvex, the interface that
// tests and scripted links use (the picture's part is host/web/canvas.js).
(function () {
  const stage = document.getElementById('stage');
  const end = document.getElementById('end');
  const endText = document.getElementById('end-text');
  const again = document.getElementById('again');
  let virtual = false, target = 1, paused = false, resume = null, waitingRun = null, playAgain = null;

  const Z = window.zorvex = {
    state: 'loading', frame: 0, shown: 0, exitCode: null, virtual: false, firstFrameMs: null,
    status() { return { state: Z.state, frame: Z.frame, shown: Z.shown, exitCode: Z.exitCode }; },
    // Virtual clock: runs the program to retrace n (or to its end) and
    // resolves with the status; the screen then shows frame n.
    runTo(n) {
      return new Promise((resolve) => {
        if (Z.state === 'ended' || Z.state === 'refused' || (paused && Z.frame >= n)) return resolve(Z.status());
        target = n;
        waitingRun = resolve;
        if (resume) { const r = resume; resume = null; paused = false; r(); }
      });
    },
    playAgain() { again.click(); },
    // The characters of the PC's text screen, 25 lines.
    screenText() { return UTF8ToString(Module._zorvex_screen_text()); },
  };

  function showLine(text, button) {
    endText.textContent = text;
    again.hidden = !button;
    end.hidden = false;
  }
  // Caps Lock and Num Lock as the key table wants them; this listener runs
  // before the program's own.
  window.addEventListener('keydown', (e) => {
    Module.zorvexLocks = (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }, true);
  again.addEventListener('click', () => {
    if (!playAgain) return;
    const r = playAgain;
    playAgain = null;
    end.hidden = true;
    Z.state = 'running';
    Z.exitCode = null;
    Z.frame = 0;
    Z.restartCount();
    target = 1;
    r();
  });

  Module.zorvexHash = () => location.hash;
  Module.zorvexBlocks = () => {
    const el = document.getElementById('zorvex-blocks');
    if (!el) return { bytes: new Uint8Array(0), textOffset: 0, pictureOffset: 0, textLength: 0 };
    const raw = atob(el.textContent.replace(/\s+/g, ''));
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return {
      bytes, textOffset: +el.dataset.textOffset, pictureOffset: +el.dataset.pictureOffset,
      textLength: +el.dataset.textLength,
    };
  };
  Module.zorvexSetVirtual = (on) => { virtual = Z.virtual = on; Z.state = 'running'; };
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
  Module.zorvexEnded = (code, note) => {
    Z.state = 'ended';
    Z.exitCode = code;
    paused = false;
    showLine('The show ended with exit code ' + code + (note ? ' (' + note + ')' : '') + '.', true);
    if (waitingRun) { const r = waitingRun; waitingRun = null; r(Z.status()); }
    return new Promise((r) => { playAgain = r; });
  };
  Module.zorvexRefuse = (why) => {
    Z.state = 'refused';
    showLine(why, false);
  };
  Module.zorvexToggleFullscreen = () => {
    const done = () => {};
    if (document.fullscreenElement) document.exitFullscreen().catch(done);
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(done);
  };
  // No messages of the runtime on the console.
  Module.print = Module.printErr = () => {};
})();

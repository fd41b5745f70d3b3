// The page around the program: the canvas at 4:3, letterboxed and crisp,
// fullscreen, the end line with "Play again", the blocks of the page, and
// window.zorvex, the interface that tests and scripted links use.
(function () {
  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const end = document.getElementById('end');
  const endText = document.getElementById('end-text');
  const again = document.getElementById('again');
  // The PC's own pixels, 320x200 or 720x400; the visible canvas holds them
  // prescaled by whole numbers (crisp), the browser stretches that smoothly
  // to the 4:3 box.
  const frame = document.createElement('canvas');
  frame.width = 320;
  frame.height = 200;
  const frameCtx = frame.getContext('2d');
  const screenCtx = screen.getContext('2d', { alpha: false });
  let virtual = false, target = 1, paused = false, resume = null, waitingRun = null, playAgain = null;
  let lineShown = false;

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
    // The frame as the PC shows it: its size and its pixels as base64 RGB.
    pixels() {
      // Read through a copy: the frame canvas stays one that is drawn, not read.
      const copy = document.createElement('canvas');
      copy.width = frame.width;
      copy.height = frame.height;
      const copyCtx = copy.getContext('2d');
      copyCtx.drawImage(frame, 0, 0);
      const d = copyCtx.getImageData(0, 0, frame.width, frame.height).data;
      const rgb = new Uint8Array(frame.width * frame.height * 3);
      for (let i = 0, o = 0; i < d.length; i += 4) { rgb[o++] = d[i]; rgb[o++] = d[i + 1]; rgb[o++] = d[i + 2]; }
      let s = '';
      for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
      return { width: frame.width, height: frame.height, rgb: btoa(s) };
    },
    playAgain() { again.click(); },
    // The characters of the PC's text screen, 25 lines.
    screenText() { return UTF8ToString(Module._zorvex_screen_text()); },
    // The visible canvas: its box on the page and its own size in pixels.
    view() {
      const r = screen.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, pixelWidth: screen.width,
        pixelHeight: screen.height, frameWidth: frame.width, frameHeight: frame.height,
        pageWidth: window.innerWidth, pageHeight: window.innerHeight };
    },
  };

  function layout() {
    const line = lineShown ? end.offsetHeight : 0;
    const W = stage.clientWidth, H = Math.max(1, stage.clientHeight - line);
    let w = W, h = Math.floor(W * 3 / 4);
    if (h > H) { h = H; w = Math.floor(H * 4 / 3); }
    screen.style.width = w + 'px';
    screen.style.height = h + 'px';
    const dpr = window.devicePixelRatio || 1;
    const kx = Math.max(1, Math.floor(w * dpr / frame.width));
    const ky = Math.max(1, Math.floor(h * dpr / frame.height));
    if (screen.width !== kx * frame.width || screen.height !== ky * frame.height) {
      screen.width = kx * frame.width;
      screen.height = ky * frame.height;
    }
    draw();
  }
  function draw() {
    screenCtx.imageSmoothingEnabled = false;
    screenCtx.drawImage(frame, 0, 0, screen.width, screen.height);
  }
  function showLine(text, button) {
    endText.textContent = text;
    again.hidden = !button;
    end.hidden = false;
    lineShown = true;
    layout();
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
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
    lineShown = false;
    Z.state = 'running';
    Z.exitCode = null;
    Z.frame = 0;
    target = 1;
    layout();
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
  // Rows first to end - 1 changed since the frame before.
  Module.zorvexShow = (ptr, w, h, first, end, n) => {
    const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h);
    if (frame.width !== w || frame.height !== h) {
      frame.width = w;
      frame.height = h;
      frameCtx.putImageData(image, 0, 0);
      layout();
    } else if (end > first) {
      frameCtx.putImageData(image, 0, 0, 0, first, w, end - first);
      const ky = screen.height / h;
      screenCtx.imageSmoothingEnabled = false;
      screenCtx.drawImage(frame, 0, first, w, end - first, 0, first * ky, screen.width, (end - first) * ky);
    }
    Z.frame = n;
    if (!Z.shown++) Z.firstFrameMs = performance.now();  // from the navigation's start
  };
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
  layout();
})();

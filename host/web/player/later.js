// The video script (its muxer is most of the page's script) waits in a
// script element that does not run; it is run once the show's first frame
// is up, so that its parsing costs the start nothing. A page whose show
// shows no frame (a virtual clock, a refused address) gets it within a
// second all the same. The show tells its first frame and its moves as
// events (canvas.js, state.js).
(function () {
  const held = document.getElementById('zorvex-video');
  if (!held) return;
  // Keys typed into the video's control are the control's, not the show's.
  // The control's own script comes too late to stand before the program's
  // key listener; this one is there first.
  window.addEventListener('keydown', (e) => {
    if (e.target instanceof Element && e.target.closest('.zv')) e.stopImmediatePropagation();
  }, true);
  const since = performance.now();
  let done = false;
  const due = () => {
    const z = window.zorvex;
    return !z || z.shown || z.state === 'ended' || z.state === 'refused' || performance.now() - since >= 1000;
  };
  const run = () => {
    if (done) return;
    done = true;
    window.removeEventListener('zorvex-frame', soon);
    window.removeEventListener('zorvex-state', soon);
    const script = document.createElement('script');
    script.textContent = held.textContent;
    document.body.append(script);
  };
  // At the next animation frame, after the frame that is up is painted.
  function soon() { if (!done && due()) requestAnimationFrame(run); }
  window.addEventListener('zorvex-frame', soon);
  window.addEventListener('zorvex-state', soon);
  setTimeout(soon, 1000);
  requestAnimationFrame(soon);
})();

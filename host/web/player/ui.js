// The page around the picture: the hint and the toolbar, fullscreen (or,
// without it, the picture stretched over the window), clicks and taps as
// keys, and the end line with "Play again" and the credits.
import { fitContent } from '../bridge.js';

const $ = (id) => document.getElementById(id);
const stage = $('stage'), screen = $('screen'), end = $('end'), endText = $('end-text'), again = $('again');
const endDetail = $('end-detail');
const credits = $('credits'), hint = $('hint'), tools = $('tools'), full = $('full');
let filling = false, hintTimer = 0, toolsTimer = 0, clickTimer = 0;

// The credits come with the end line, after the show or in place of it:
// a plain sentence, and what exactly happened beneath it. In place of the
// show it stands alone in the middle of the page. The hint goes at once.
export function showLine(text, detail, ended) {
  endText.textContent = text;
  endDetail.textContent = detail;
  again.hidden = !ended;
  credits.hidden = false;
  stage.classList.toggle('refused', !ended);
  end.classList.add('on');
  unsay();
  if (ended) again.focus();
}
export function hideLine() {
  end.classList.remove('on');
  stage.classList.remove('refused');
  endText.textContent = endDetail.textContent = '';
  again.hidden = credits.hidden = true;
}

// The hint goes into the black bars (around the largest 4:3 box, where
// the picture goes while the hint shows): below the picture where they
// are there, else in the middle of the side bar (the foot of the window
// is the look's note's), else (a window of 4:3 itself) over the
// picture's lowest rows.
function placeHint() {
  const s = hint.style, W = stage.clientWidth, H = stage.clientHeight;
  const box = fitContent(W, H);
  const below = (H - box.h) / 2, side = (W - box.w) / 2;
  s.left = s.width = '';
  const where = below >= hint.offsetHeight ? 0 : side >= 120 ? 1 : 2;
  if (where === 1) { s.left = 'auto'; s.width = Math.floor(side) + 'px'; }
  s.bottom = Math.floor(where === 1 ? (H - hint.offsetHeight) / 2 : where ? below : (below - hint.offsetHeight) / 2) + 'px';
  hint.classList.toggle('over', where === 2);
}
// The hint says `text` for `ms` (until it is taken away, for 0).
export function say(text, ms = 4000) {
  hint.textContent = text;
  hint.classList.add('on');
  placeHint();
  clearTimeout(hintTimer);
  if (ms) hintTimer = setTimeout(unsay, ms);
}
export function unsay() {
  clearTimeout(hintTimer);
  hint.classList.remove('on');
}
export function showTools() {
  tools.classList.add('on');
  clearTimeout(toolsTimer);
  toolsTimer = setTimeout(() => tools.classList.remove('on'), 3000);
}

// Without a fullscreen interface (a phone's browser) the control stretches
// the picture over the window instead.
function fill() {
  const W = stage.clientWidth, H = stage.clientHeight, box = fitContent(W, H);
  screen.style.transform = filling ? `scale(${W / box.w},${H / box.h})` : '';
}
export function toggleFullscreen() {
  const d = document, on = d.fullscreenElement || d.webkitFullscreenElement;
  const ask = stage.requestFullscreen || stage.webkitRequestFullscreen;
  const quiet = (p) => p && p.catch && p.catch(() => {});
  if (on) quiet((d.exitFullscreen || d.webkitExitFullscreen).call(d));
  else if (!ask) { filling = !filling; fill(); }
  else if (d.fullscreenEnabled === false || d.webkitFullscreenEnabled === false)
    say('Fullscreen is not allowed here: the page that holds this one gives its frame no allow="fullscreen".');
  else quiet(ask.call(stage));
}

// `press()` gives the program a key; `playAgain()` is the end line's button.
export function listen({ press, playAgain }) {
  window.addEventListener('resize', placeHint);
  window.addEventListener('resize', fill);
  if (!stage.requestFullscreen && !stage.webkitRequestFullscreen) full.title = full.ariaLabel = 'Fill the window';
  again.addEventListener('click', playAgain);
  full.addEventListener('click', (e) => { e.stopPropagation(); toggleFullscreen(); showTools(); });
  // The page's own controls (the toolbar, the end line) are no key, nor
  // are the keys pressed on them (this listener comes before the program's).
  const ours = (e) => e.target.closest && e.target.closest('#tools,#end');
  window.addEventListener('keydown', (e) => { if (ours(e) && !/^F11$/.test(e.code)) e.stopImmediatePropagation(); }, true);
  tools.addEventListener('focusin', showTools);
  // A click is a key once it is clear that it is no double click.
  stage.addEventListener('click', (e) => {
    if (ours(e)) return;
    clearTimeout(clickTimer);
    if (e.detail < 2) clickTimer = setTimeout(press, 300);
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
    else press();
  }, { passive: false });
}

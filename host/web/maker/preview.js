// The preview: the intro's page itself in a frame, made anew at every
// change, with the maker's own settings passed on in its address.
import { $, state } from './state.js';
import { pageOrSay } from './outputs.js';

const preview = $('preview');
const startPicture = $('start-picture');
let previewUrl = null, previewTimer = 0;

// The preview's address: the maker's own settings (a key script, the
// clock) pass on to it, with where it starts.
function previewFragment() {
  const own = location.hash.replace(/^#/, '').split('&').filter((p) => p && !/^(start|sound)=/i.test(p));
  if (startPicture.checked) own.push('start=picture');
  // A tune just chosen sounds at once where the browser lets it.
  if (state.tune) own.push('sound=on');
  return own.length ? '#' + own.join('&') : '';
}
export function schedulePreview(delay) {
  clearTimeout(previewTimer);
  previewTimer = setTimeout(makePreview, delay);
}
function makePreview() {
  const page = pageOrSay('preview', 'The preview cannot be made: ');
  if (!page) return;
  const old = previewUrl;
  previewUrl = state.previewUrl = URL.createObjectURL(new Blob([page], { type: 'text/html' }));
  state.generation++;
  state.previewShown = false;
  preview.src = previewUrl + previewFragment();
  if (old) setTimeout(() => URL.revokeObjectURL(old), 2000);
  watchPreview(state.generation);
}
// Notes when the new preview shows its first frame (the page's own
// interface and its 'zorvex-frame' event; out of reach where the browser
// keeps the frame apart).
function watchPreview(generation) {
  preview.addEventListener('load', () => {
    if (generation !== state.generation) return;
    const seen = () => {
      if (generation !== state.generation || state.previewShown) return;
      state.previewShown = true;
      state.timings.previewShown = performance.now();
    };
    try {
      // Until the new page is there, the frame still holds the one before.
      const w = preview.contentWindow;
      if (!w || !w.location.href.startsWith(state.previewUrl) || !w.zorvex) return;
      if (w.zorvex.shown > 0) seen();
      else w.addEventListener('zorvex-frame', seen, { once: true });
    } catch (e) { /* a frame kept apart */ }
  }, { once: true });
}

export function startPreview() {
  $('restart').addEventListener('click', () => makePreview());
  startPicture.addEventListener('change', () => makePreview());
}
export const previewWindow = () => preview.contentWindow;

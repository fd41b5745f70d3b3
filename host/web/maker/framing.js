// Where the picture lies in the 320x200 frame: the controls of zorvex-pack's
// --fit, --zoom and --focus, read as the module's FitPicture takes them
// (fit 0 contain, 1 cover; the focus in parts of the picture, 0 to 1).
import { $ } from './state.js';

const box = $('framing'), cover = $('fit-cover'), contain = $('fit-contain');
const zoom = $('zoom'), focusX = $('focus-x'), focusY = $('focus-y');
const SETTLE_MS = 200;  // a slider settles this long before the picture is made anew

export function framing() {
  return { fit: cover.checked ? 1 : 0, zoom: +zoom.value, focusX: +focusX.value / 100, focusY: +focusY.value / 100 };
}
export const unframed = (f) => f.fit === 0 && f.zoom === 1 && f.focusX === 0.5 && f.focusY === 0.5;

// "cover, zoom 1.5, focus 50%,20%", as zorvex-pack says it; '' unframed.
export function framingSaid(f) {
  const parts = [];
  if (f.fit === 1) parts.push('cover');
  if (f.zoom !== 1) parts.push(`zoom ${f.zoom}`);
  if (f.focusX !== 0.5 || f.focusY !== 0.5) parts.push(`focus ${Math.round(f.focusX * 100)}%,${Math.round(f.focusY * 100)}%`);
  return parts.join(', ');
}

function showValues() {
  $('zoom-value').textContent = `${zoom.value}×`;
  $('focus-x-value').textContent = `${focusX.value}%`;
  $('focus-y-value').textContent = `${focusY.value}%`;
}

// The controls take part once there is a picture of the user's to frame.
export function offerFraming(on) { box.disabled = !on; }

// `reframe()` once the controls have settled after a change.
export function listenForFraming(reframe) {
  let timer = 0;
  const settle = (ms) => {
    showValues();
    clearTimeout(timer);
    timer = setTimeout(reframe, ms);
  };
  for (const input of [zoom, focusX, focusY]) input.addEventListener('input', () => settle(SETTLE_MS));
  for (const input of [cover, contain]) input.addEventListener('change', () => settle(0));
  $('framing-reset').addEventListener('click', () => {
    contain.checked = true;
    zoom.value = '1';
    focusX.value = focusY.value = '50';
    settle(0);
  });
  showValues();
}

// The text: counted and checked as the packer takes it at every change,
// what the packer refuses marked in the field, and the preview restarted
// once typing settles.
import { $, state, say, changed } from './state.js';
import { M, withBytes, lastError } from './wasm.js';
import { marksFor } from './text_marks.js';

const TEXT_DELAY_MS = 250;  // typing settles this long before the preview restarts

const text = $('text'), marks = $('text-marks'), count = $('count');
let characters = 0;  // the show's, from the module
let textTimer = 0;

function showMarks(s, ranges) {
  marks.textContent = '';
  let at = 0;
  for (const r of ranges) {
    marks.append(s.slice(at, r.start));
    const m = document.createElement('mark');
    m.textContent = s.slice(r.start, r.end);
    marks.append(m);
    at = r.end;
  }
  marks.append(s.slice(at) + '\n');
  marks.scrollTop = text.scrollTop;
}

export function checkText(restart) {
  const s = text.value, utf8 = new TextEncoder().encode(s);
  const n = withBytes(utf8, (p, len) => M._zorvex_maker_count(p, len));
  count.textContent = `${n} of ${characters} characters`;
  count.className = 'line' + (n > characters ? ' bad' : '');
  const ok = withBytes(utf8, (p, len) => M._zorvex_maker_text(p, len));
  state.textOk = !!ok;
  if (ok) {
    showMarks(s, []);
    if (n === 0) say('text', 'The text is empty: the scroller will show only blanks.', '');
    else say('text', '', '');
  } else {
    const why = lastError();
    showMarks(s, marksFor(s, why, n, characters));
    say('text', why.charAt(0).toUpperCase() + why.slice(1) + '. The preview keeps the last text that fits.', 'bad');
  }
  if (ok && restart) {
    clearTimeout(textTimer);
    textTimer = setTimeout(changed, TEXT_DELAY_MS);
  }
}

export function listenForText() {
  text.addEventListener('input', () => {
    state.timings.textChanged = performance.now();
    checkText(true);
  });
  text.addEventListener('scroll', () => { marks.scrollTop = text.scrollTop; });
}

// The field filled with the intro's own text.
export function startText() {
  characters = M._zorvex_maker_text_characters();
  text.value = M.UTF8ToString(M._zorvex_maker_current_text()).replace(/ +$/, '');
}

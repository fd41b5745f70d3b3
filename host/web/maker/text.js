// The text: counted and checked as the packer takes it at every change,
// everything the packer refuses marked in the field (where the module
// found it, in the field's own units), the outputs said to carry the last
// text that fits while this one does not, and the preview restarted once
// typing settles.
import { $, state, say, changed } from './state.js';
import { M, withBytes, outBytes, lastError } from './wasm.js';

const TEXT_DELAY_MS = 250;  // typing settles this long before the preview restarts

const text = $('text'), marks = $('text-marks'), count = $('count'), outputsNote = $('outputs-note');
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

// Every stretch of the field's text the show cannot take: { start, end }
// in the field's UTF-16 units, from the module (zorvex_maker_text_marks).
function marksOf(utf8) {
  const n = withBytes(utf8, (p, len) => M._zorvex_maker_text_marks(p, len));
  const v = new Int32Array(outBytes(n * 12).buffer);
  return Array.from({ length: n }, (_, i) => ({ start: v[3 * i], end: v[3 * i + 1], beyond: v[3 * i + 2] === 1 }));
}

// The reason for the line: the packer's, and how many more it marked.
function refusal(why, ranges) {
  const more = ranges.filter((r) => !r.beyond).length - 1;
  const also = more > 0 ? ` ${more} more ${more === 1 ? 'character has' : 'characters have'} none either; ` +
    'every one is marked' : '';
  return why.charAt(0).toUpperCase() + why.slice(1) + (also ? ';' + also : '') + '. The preview keeps the last ' +
    'text that fits.';
}

// While the text does not fit, the outputs carry the one before: said
// beside them, with its first words.
function sayOutputs(ok) {
  outputsNote.hidden = ok;
  if (ok) return;
  const kept = M.UTF8ToString(M._zorvex_maker_current_text()).trim().replace(/\s+/g, ' ');
  const words = kept.length > 60 ? kept.slice(0, 60).replace(/\s+\S*$/, '') + '…' : kept;
  outputsNote.textContent = 'While the text does not fit, everything here carries the last text that fits: ' +
    (words ? `“${words}”.` : 'an empty one.');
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
    const why = lastError(), ranges = marksOf(utf8);
    showMarks(s, ranges);
    say('text', refusal(why, ranges), 'bad');
  }
  sayOutputs(!!ok);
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
  // An empty field at once, rather than selecting the show's text to
  // delete it.
  $('clear-text').addEventListener('click', () => {
    text.value = '';
    text.focus();
    checkText(true);
  });
}

// The field filled with the intro's own text.
export function startText() {
  characters = M._zorvex_maker_text_characters();
  text.value = M.UTF8ToString(M._zorvex_maker_current_text()).replace(/ +$/, '');
}

// The maker's state, the lines it says under each part, and the change of
// the intro, which every part that shows the intro follows.
export const $ = (id) => document.getElementById(id);

export const state = {
  ready: false,
  generation: 0,       // previews made so far
  pictureGeneration: 0,
  lines: {},
  picture: null,       // { name, format, width, height, colors, asIs }
  pictureBy: null,     // 'worker' or 'page': where the last picture was made
  textOk: true,
  tune: null,          // { name, bytes, line }: the intro's tune
  timings: {},         // picture chosen and preview shown, performance.now() ms
};
export const events = new EventTarget();

const lines = {};
for (const name of ['picture', 'text', 'tune', 'preview', 'download', 'link']) lines[name] = $(name + '-line');

// The line of part `name`: `kind` '', 'good' or 'bad'.
export function say(name, text, kind) {
  const el = lines[name];
  el.textContent = text;
  el.className = 'line' + (kind ? ' ' + kind : '');
  state.lines[name] = { text, kind: kind || '' };
}

// The page's own followers of a change, after the 'change' event.
const followers = [];
export function followChanges(fn) { followers.push(fn); }
export function changed() {
  events.dispatchEvent(new Event('change'));
  for (const fn of followers) fn();
}

// The video file's name from the page's title.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileName } from '../../host/web/video/file_name.js';

test('the title\'s letters and digits in words joined by -, whole words up to 40 characters, else zorvex', () => {
  const cases = [
    { title: 'zorvex presents: Zorvex, a little intro', want: 'zorvex-presents-zorvex-a-little-intro.mp4' },
    { title: 'Greetings from Cologne – 2027!', want: 'greetings-from-cologne-2027.mp4' },
    { title: 'one two three four five six seven eight nine', want: 'one-two-three-four-five-six-seven-eight.mp4' },
    { title: 'a'.repeat(41), want: 'zorvex.mp4' },
    { title: '', want: 'zorvex.mp4' },
    { title: '♥ ★', want: 'zorvex.mp4' },
    { title: undefined, want: 'zorvex.mp4' },
    // Accented words stay whole: the marks go, ß is ss.
    { title: 'Grüße aus Köln', want: 'grusse-aus-koln.mp4' },
    { title: 'Ça va, Zoë? STRAẞE', want: 'ca-va-zoe-strasse.mp4' },
    { title: 'e\u0301te\u0301 a\u0300 Sevilla', want: 'ete-a-sevilla.mp4' },
  ];
  for (const c of cases) assert.equal(fileName(c.title, 'mp4'), c.want, JSON.stringify(c.title));
  assert.equal(fileName('Demo', 'webm'), 'demo.webm');
});

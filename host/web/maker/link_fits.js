// Where a link of a given length can be sent: the limits of the places
// people send links, as each says or as its users measured it.
export const PLACES = [
  { name: 'Discord', most: 2000 },
  { name: 'Telegram', most: 4096 },
  { name: 'X', most: 4088, about: true },
  { name: 'Mastodon', most: 4096 },
  { name: 'Slack', most: 4000, about: true },
  { name: 'a QR code', most: 2953 },
  { name: 'a plain-text e-mail', most: 998, what: 'a line' },
];

const count = (n) => n.toLocaleString('en-US');
const limit = (p) => (p.about ? 'about ' : '') + count(p.most) + (p.what ? ' in ' + p.what : '');
const list = (words) => (words.length < 2 ? words.join('') : words.slice(0, -1).join(', ') + ' and ' + words.at(-1));

// The places a link of `length` characters fits in, those it does not,
// and one plain sentence that says so.
export function linkFits(length) {
  const fit = PLACES.filter((p) => length <= p.most);
  const not = PLACES.filter((p) => length > p.most);
  let sentence = `This link is ${count(length)} characters long. `;
  if (!not.length) sentence += 'It fits everywhere: ' + list(fit.map((p) => p.name)) + '.';
  else {
    sentence += 'Too long for ' + list(not.map((p) => `${p.name} (${limit(p)})`)) + '. ';
    sentence += fit.length ? 'It fits ' + list(fit.map((p) => `${p.name} (${limit(p)})`)) + '. '
      : 'An HTML e-mail or a note takes it; so does the intro page sent as a file. ';
  }
  return { fit: fit.map((p) => p.name), not: not.map((p) => p.name), sentence: sentence.trim() };
}

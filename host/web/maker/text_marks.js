// Where in the text field the packer's complaint lies, to mark it: pure
// functions of the field's text, in its UTF-16 units, counting characters
// as the packer counts them (no byte order mark at the start, a line end,
// CR LF too, as one; the count itself is the packer's, CountCharacters).

// Where line `line`, column `column` of the packer's message lies: columns
// count characters, a line end ends a line.
export function offsetOf(s, line, column) {
  let at = s.charCodeAt(0) === 0xfeff ? 1 : 0, l = 1, c = 0;
  while (at < s.length) {
    const cp = s.codePointAt(at);
    const size = cp > 0xffff ? 2 : 1;
    if (cp === 10 || cp === 13) {
      at += cp === 13 && s.charCodeAt(at + 1) === 10 ? 2 : 1;
      ++l;
      c = 0;
      continue;
    }
    ++c;
    if (l === line && c === column) return { start: at, end: at + size };
    at += size;
  }
  return null;
}

// The index in the field of character n (counted as the packer counts).
export function offsetOfCharacter(s, n) {
  let at = s.charCodeAt(0) === 0xfeff ? 1 : 0, k = 0;
  while (at < s.length && k < n) {
    const cp = s.codePointAt(at);
    at += cp > 0xffff ? 2 : cp === 13 && s.charCodeAt(at + 1) === 10 ? 2 : 1;
    ++k;
  }
  return at;
}

// The ranges to mark for the packer's reason `why` about text `s` of `n`
// characters, where the show takes `most`: the character a message points
// at ("at line L, column C"), else everything past the last that fits.
export function marksFor(s, why, n, most) {
  const where = /at line (\d+), column (\d+)/.exec(why);
  if (where) {
    const r = offsetOf(s, +where[1], +where[2]);
    return r ? [r] : [];
  }
  return n > most ? [{ start: offsetOfCharacter(s, most), end: s.length }] : [];
}

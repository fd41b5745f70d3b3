// The video file's name from the page's title (the intro's first words):
// its letters and digits in words joined by '-', at most 40 characters of
// whole words, else 'zorvex'. Accents are dropped from their letters
// (NFKD leaves them as marks of their own, which would split a word) and
// ß becomes ss, so that "Grüße aus Köln" is grusse-aus-koln.
export function fileName(title, ext) {
  const plain = (title || '').replace(/ß/g, 'ss').replace(/ẞ/g, 'SS').normalize('NFKD').replace(/\p{M}/gu, '');
  const words = plain.toLowerCase().match(/[a-z0-9]+/g) || [];
  let base = '';
  for (const w of words) if ((base + '-' + w).length <= 41) base += '-' + w;
  return `${base.slice(1) || 'zorvex'}.${ext}`;
}

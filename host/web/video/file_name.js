// The video file's name from the page's title (the intro's first words):
// its letters and digits in words joined by '-', at most 40 characters of
// whole words, else 'zorvex'.
export function fileName(title, ext) {
  const words = (title || '').normalize('NFKD').toLowerCase().match(/[a-z0-9]+/g) || [];
  let base = '';
  for (const w of words) if ((base + '-' + w).length <= 41) base += '-' + w;
  return `${base.slice(1) || 'zorvex'}.${ext}`;
}

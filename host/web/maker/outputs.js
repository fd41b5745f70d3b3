// The outputs: the intro's page as a download, its link, and the intro's
// bytes for the outputs that other scripts add (the video).
import { $, state, say } from './state.js';
import { M, withBytes, outBytes, lastError } from './wasm.js';
import { shareService } from '../shared/share_service.js';
import { linkFits } from './link_fits.js';

let templatePtr = 0, templateLength = 0, textOffset = 0;

// The player's template and the program's text offset the pages are made
// with, kept in the module for every page.
export function usePageTemplate(template, offset) {
  const bytes = new TextEncoder().encode(template);
  templateLength = bytes.length;
  templatePtr = M._zorvex_maker_alloc(templateLength);
  M.HEAPU8.set(bytes, templatePtr);
  textOffset = offset;
}

export function introBytes() { return outBytes(M._zorvex_maker_blocks()); }
export function pageBytes() {
  const n = M._zorvex_maker_page(templatePtr, templateLength, textOffset);
  if (n < 0) throw new Error(lastError());
  return outBytes(n);
}

// The intro's page, or null where it cannot be made: then line `name`
// says so after `what`.
export function pageOrSay(name, what) {
  try {
    return pageBytes();
  } catch (e) {
    say(name, what + e.message, 'bad');
    return null;
  }
}

function download() {
  const page = pageOrSay('download', 'The page cannot be made: ');
  if (!page) return;
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([page], { type: 'text/html' }));
  a.download = 'zorvex.html';
  document.body.append(a);
  try {
    a.click();
    say('download', `zorvex.html (${Math.round(page.length / 1024)} kB${state.textOk ? '' : ', with the last text ' +
      'that fits'}) goes to your downloads. Nothing came? ` +
      'The browser blocked it: allow downloads for this page and press again.', 'good');
  } catch (e) {
    say('download', 'The browser refused the download: ' + e.message, 'bad');
  }
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

export const served = location.protocol === 'http:' || location.protocol === 'https:';
const linkField = $('link');
export function currentLink() {
  const base = new URL('zorvex.html', location.href);
  base.hash = '';
  const n = withBytes(new TextEncoder().encode(base.href + '\0'), (p) => M._zorvex_maker_link(p));
  return new TextDecoder().decode(outBytes(n));
}
export function updateLink() {
  if (!served) {
    $('copy-link').disabled = true;
    say('link', 'A link needs this maker on a web server, beside zorvex.html: opened from a file ' +
      `(${location.protocol}//), a link would point into this device only.`, '');
    return;
  }
  linkField.value = currentLink();
  linkField.hidden = false;
  const tune = M._zorvex_maker_tune_bytes();
  say('link', `Plays your intro in zorvex.html beside this maker (${Math.round(linkField.value.length / 1024)} kB ` +
    'of link; the intro stays in the link, no server sees it)' + (tune ? `, without its tune: a link cannot carry ` +
    `the tune (${tune} bytes) as well. The downloaded page carries it.` : '.') +
    (shareService() ? '' : ' ' + linkFits(linkField.value.length).sentence), '');
}
async function copyLink() {
  const link = linkField.value;
  try {
    await navigator.clipboard.writeText(link);
    say('link', state.textOk ? 'The link is on the clipboard.'
      : 'The link is on the clipboard, with the last text that fits.', 'good');
  } catch (e) {
    linkField.focus();
    linkField.select();
    say('link', 'The browser does not let the page copy: the link is selected, copy it yourself.', 'bad');
  }
}

export function listenForOutputs() {
  $('download').addEventListener('click', download);
  $('copy-link').addEventListener('click', copyLink);
}

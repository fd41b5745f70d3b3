// "Get a short link": the intro sealed in the page (WebCrypto, a new key
// and nonce each time), the sealed bytes posted to the share service, and
// the short link with its QR code (PNG and SVG to download). The delete
// token stays in the page's memory: "Delete it from the share service"
// works until the page is closed. Without a share service this part is
// hidden; the long link's line (outputs.js) says where it can be sent.
import { $, state, say } from './state.js';
import { introBytes } from './outputs.js';
import { seal, shortLink } from '../shared/seal.js';
import { shareService } from '../shared/share_service.js';
import { qrCode, qrPng, qrSvg } from './qr.js';

const LIMIT_MS = 30000;
export const service = shareService();
let shown = null;  // { link, id, token, png, svg }

// The player the short link opens: zorvex.html beside this maker where it
// is served, else the service's own.
function playerAddress() {
  const beside = location.protocol === 'http:' || location.protocol === 'https:';
  const page = new URL('zorvex.html', beside ? location.href : service + '/');
  page.hash = '';
  return page.href;
}

// A request to the service within the time limit; a failure in words.
async function ask(path, options) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), LIMIT_MS);
  try {
    return await fetch(service + path, { ...options, signal: abort.signal, credentials: 'omit',
      referrerPolicy: 'no-referrer' });
  } catch {
    throw new Error(abort.signal.aborted ? 'the share service did not answer in time; try again'
      : navigator.onLine === false ? 'you are offline' : 'the share service cannot be reached; try again later');
  } finally {
    clearTimeout(timer);
  }
}

const REFUSALS = {
  413: 'the intro is larger than the share service takes',
  429: 'too many short links in a short time',
  503: 'the share service cannot store anything right now; try again later',
  507: 'the share service is full for today; try again tomorrow',
};
async function refusal(answer) {
  let why = REFUSALS[answer.status];
  if (answer.status === 429 && answer.headers.get('Retry-After'))
    why += `: wait ${answer.headers.get('Retry-After')} seconds`;
  if (!why) why = `the share service answered ${answer.status}`;
  return new Error(why);
}

async function upload() {
  const { sealed, key } = await seal(introBytes());
  const answer = await ask('/v1/intros', { method: 'POST', body: sealed,
    headers: { 'Content-Type': 'application/octet-stream' } });
  if (answer.status !== 201) throw await refusal(answer);
  const { id, deleteToken } = await answer.json();
  return { link: shortLink(playerAddress(), id, key), id, token: deleteToken };
}

function show(made, code) {
  $('short-link').value = made.link;
  $('qr').src = URL.createObjectURL(new Blob([made.png], { type: 'image/png' }));
  $('short').hidden = false;
  state.short = { link: made.link, length: made.link.length, version: code.version, modules: code.size,
    deleted: false };
  say('short', `${made.link.length} characters, short enough for any chat; its QR code is version ${code.version} ` +
    `(${code.size}×${code.size}). The share service keeps the intro sealed: the key is only in the link.`, 'good');
}

async function getShortLink() {
  const button = $('get-short');
  button.disabled = true;
  say('short', 'Sealing the intro and sending it to the share service…', '');
  try {
    const made = await upload();
    const code = qrCode(made.link);
    made.png = await qrPng(code);
    made.svg = qrSvg(code);
    if (shown) URL.revokeObjectURL($('qr').src);
    shown = made;
    show(made, code);
  } catch (e) {
    say('short', 'No short link: ' + e.message + '.', 'bad');
  } finally {
    button.disabled = false;
  }
}

async function remove() {
  if (!shown) return;
  const button = $('delete-short');
  button.disabled = true;
  try {
    const answer = await ask(`/v1/intros/${shown.id}`, { method: 'DELETE',
      headers: { Authorization: `Bearer ${shown.token}` } });
    if (answer.status !== 204 && answer.status !== 404) throw await refusal(answer);
    $('short').hidden = true;
    URL.revokeObjectURL($('qr').src);
    shown = null;
    state.short = { ...state.short, deleted: true };
    say('short', 'Deleted: the short link plays no more. The intro is still here.', 'good');
  } catch (e) {
    say('short', 'Not deleted: ' + e.message + '.', 'bad');
  } finally {
    button.disabled = false;
  }
}

function save(bytes, type, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

async function copy() {
  try {
    await navigator.clipboard.writeText(shown.link);
    say('short', 'The short link is on the clipboard.', 'good');
  } catch {
    $('short-link').select();
    say('short', 'The browser does not let the page copy: the link is selected, copy it yourself.', 'bad');
  }
}

// A change of the intro: a short link shown is of the intro as it was.
export function followShortLink() {
  if (!shown) return;
  say('short', 'The short link below plays the intro as it was before your change; ' +
    '"Get a short link" makes one of this one.', '');
}

export function listenForShortLinks() {
  if (!service) {
    $('output-short').hidden = true;
    return;
  }
  $('get-short').addEventListener('click', getShortLink);
  $('delete-short').addEventListener('click', remove);
  $('copy-short').addEventListener('click', copy);
  $('qr-png').addEventListener('click', () => save(shown.png, 'image/png', 'zorvex-short-link.png'));
  $('qr-svg').addEventListener('click', () => save(shown.svg, 'image/svg+xml', 'zorvex-short-link.svg'));
}

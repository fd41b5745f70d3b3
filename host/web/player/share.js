// A short link's intro: the page's one request, made only for a short
// link. The sealed bytes come from the share service, are opened with the
// key from the link's fragment (WebCrypto) and handed to the program,
// which checks them as it checks a long link's. What went wrong is a
// number the program turns into its line (ZORVEX_SHARE_FAILURES).
import { open } from '../shared/seal.js';
import { shareService } from '../shared/share_service.js';

const FAIL = ZORVEX_SHARE_FAILURES;
// The whole fetch, from the request to the last byte; a test may set
// window.zorvexShareLimitMs lower.
const LIMIT_MS = 20000;

let opened = null;

const unreachable = (signal) => (signal.aborted ? FAIL.slow : navigator.onLine === false ? FAIL.offline : FAIL.down);

// The sealed bytes of intro `id`, at most `most` of them, or a failure.
async function fetchSealed(service, id, most, signal) {
  let answer;
  try {
    // The browser asks again each time (an unchanged intro is a 304),
    // so that one deleted is gone for those who opened it before too.
    answer = await fetch(`${service}/v1/intros/${id}`, { signal, cache: 'no-cache', credentials: 'omit',
      referrerPolicy: 'no-referrer' });
  } catch {
    return unreachable(signal);
  }
  if (answer.status === 404 || answer.status === 410) return FAIL.gone;
  if (!answer.ok) return FAIL.down;
  const reader = answer.body.getReader();
  const parts = [];
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      length += value.length;
      // More than any seal holds: not ours, or changed on the way.
      if (length > most) { reader.cancel(); return FAIL.changed; }
      parts.push(value);
    }
  } catch {
    return unreachable(signal);
  }
  const sealed = new Uint8Array(length);
  let at = 0;
  for (const p of parts) { sealed.set(p, at); at += p.length; }
  return sealed;
}

// The opened blocks' length, or a failure (a negative number).
export async function fetchShared(id, key, most) {
  opened = null;
  const service = shareService({ orOwnOrigin: true });
  if (!service) return FAIL.none;
  if (!globalThis.crypto?.subtle) return FAIL.insecure;
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), window.zorvexShareLimitMs || LIMIT_MS);
  try {
    const sealed = await fetchSealed(service, id, most, abort.signal);
    if (typeof sealed === 'number') return sealed;
    opened = await open(sealed, key);
    return opened ? opened.length : FAIL.changed;
  } finally {
    clearTimeout(timer);
  }
}

// The blocks fetchShared opened, given up once.
export function takeShared() {
  const bytes = opened;
  opened = null;
  return bytes;
}

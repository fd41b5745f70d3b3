// The seal of a short link's intro, as zorvex-pack --share makes it: the
// intro's blocks (what a long link carries before its check) sealed with
// AES-128-GCM, a 12-byte random nonce in front, the 16-byte tag behind,
// no additional data. The key is 16 random bytes in base64url without
// padding and travels only in the link's fragment, which no browser sends;
// the share service keeps the sealed bytes and could not open them.
export const NONCE_BYTES = 12;
export const TAG_BYTES = 16;
export const KEY_BYTES = 16;
// An id and a key are 16 bytes each, 22 characters of base64url.
export const TOKEN_CHARS = 22;

const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const VALUE = new Int8Array(128).fill(-1);
for (let i = 0; i < 64; ++i) VALUE[DIGITS.charCodeAt(i)] = i;

// RFC 4648, section 5, without padding.
export function base64url(bytes) {
  let out = '';
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += DIGITS[n >> 18] + DIGITS[n >> 12 & 63] + DIGITS[n >> 6 & 63] + DIGITS[n & 63];
  }
  const left = bytes.length - i;
  if (left === 1) out += DIGITS[bytes[i] >> 2] + DIGITS[(bytes[i] & 3) << 4];
  if (left === 2) {
    const n = bytes[i] << 8 | bytes[i + 1];
    out += DIGITS[n >> 10] + DIGITS[n >> 4 & 63] + DIGITS[(n & 15) << 2];
  }
  return out;
}

// The bytes of unpadded base64url, or null for any other character, a
// length no encoder writes or bits left over in the last digit.
export function fromBase64url(text) {
  if (text.length % 4 === 1) return null;
  const out = new Uint8Array(Math.floor(text.length * 3 / 4));
  let bits = 0, have = 0, at = 0;
  for (let i = 0; i < text.length; ++i) {
    const c = text.charCodeAt(i);
    const v = c < 128 ? VALUE[c] : -1;
    if (v < 0) return null;
    bits = (bits << 6 | v) & 0xffffff;
    have += 6;
    if (have >= 8) {
      have -= 8;
      out[at++] = bits >> have & 0xff;
    }
  }
  if (bits & ((1 << have) - 1)) return null;
  return out;
}

const subtle = () => globalThis.crypto.subtle;
const importKey = (raw, use) => subtle().importKey('raw', raw, { name: 'AES-GCM' }, false, [use]);

// The sealed bytes of `blocks` and the key that opens them (its text).
export async function seal(blocks) {
  const raw = globalThis.crypto.getRandomValues(new Uint8Array(KEY_BYTES));
  const nonce = globalThis.crypto.getRandomValues(new Uint8Array(NONCE_BYTES));
  const key = await importKey(raw, 'encrypt');
  const body = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv: nonce, tagLength: TAG_BYTES * 8 },
    key, blocks));
  const sealed = new Uint8Array(NONCE_BYTES + body.length);
  sealed.set(nonce);
  sealed.set(body, NONCE_BYTES);
  return { sealed, key: base64url(raw) };
}

// The blocks inside `sealed`, or null where the key does not open them
// (a byte changed anywhere, a wrong key, bytes too few to be a seal).
export async function open(sealed, keyText) {
  const raw = fromBase64url(keyText);
  if (!raw || raw.length !== KEY_BYTES || sealed.length < NONCE_BYTES + TAG_BYTES) return null;
  const key = await importKey(raw, 'decrypt');
  try {
    return new Uint8Array(await subtle().decrypt(
      { name: 'AES-GCM', iv: sealed.subarray(0, NONCE_BYTES), tagLength: TAG_BYTES * 8 },
      key, sealed.subarray(NONCE_BYTES)));
  } catch {
    return null;
  }
}

// PAGE#s=ID.KEY, or PAGE&s=... where the page's address has a fragment
// already (as zorvex-pack --share writes it).
export function shortLink(page, id, key) {
  return page + (page.includes('#') ? '&' : '#') + 's=' + id + '.' + key;
}

// Every WebAssembly module travels gzipped (by zopfli, at build time) and
// as base64 inside its page, a third of the bytes it would take as it is;
// the browser unpacks it here and compiles it as it comes. For the page's
// own module and for the maker's, in the page and in its worker.

// emscripten's instantiateWasm for the module `base64`: `refuse(why)` is
// told when it cannot be had, in words for the page.
export function packedWasm(base64, refuse) {
  return (imports, done) => {
    let bytes;
    try {
      bytes = fromBase64(base64);
    } catch {
      refuse("This page's program is damaged (its WebAssembly is not base64).");
      return {};
    }
    const wasm = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    WebAssembly.instantiateStreaming(new Response(wasm, { headers: { 'Content-Type': 'application/wasm' } }), imports)
      .then((r) => done(r.instance, r.module))
      .catch((e) => refuse('This browser cannot run the show: ' + e.message));
    return {};
  };
}

// base64 to bytes: the browser's own decoder where it has one (a loop over
// the characters takes a few milliseconds before the first frame).
export function fromBase64(b64) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(b64);
  const raw = atob(b64);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) out[i] = raw.charCodeAt(i);
  return out;
}

// The program's WebAssembly travels gzipped inside the page (a third of
// the bytes it would take as it is); the browser unpacks it here and
// compiles it as it comes.
Module.instantiateWasm = (imports, done) => {
  let bytes;
  try {
    // The browser's own decoder where it has one: a loop over the
    // characters takes a few milliseconds before the first frame.
    if (Uint8Array.fromBase64) bytes = Uint8Array.fromBase64(zorvexWasm);
    else {
      const raw = atob(zorvexWasm);
      bytes = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    }
  } catch {
    Module.zorvexRefuse("This page's program is damaged (its WebAssembly is not base64).");
    return {};
  }
  const wasm = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  WebAssembly.instantiateStreaming(new Response(wasm, { headers: { 'Content-Type': 'application/wasm' } }), imports)
    .then((r) => done(r.instance, r.module))
    .catch((e) => Module.zorvexRefuse('This browser cannot run the show: ' + e.message));
  return {};
};

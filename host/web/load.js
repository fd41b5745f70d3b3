// The program's WebAssembly travels gzipped inside the page (a third of
// the bytes it would take as it is); the browser unpacks it here and
// compiles it as it comes.
Module.instantiateWasm = (imports, done) => {
  let raw;
  try {
    raw = atob(zorvexWasm);
  } catch {
    Module.zorvexRefuse("This page's program is damaged (its WebAssembly is not base64).");
    return {};
  }
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
  const wasm = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  WebAssembly.instantiateStreaming(new Response(wasm, { headers: { 'Content-Type': 'application/wasm' } }), imports)
    .then((r) => done(r.instance, r.module))
    .catch((e) => Module.zorvexRefuse('This browser cannot run the show: ' + e.message));
  return {};
};

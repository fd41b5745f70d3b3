// The program's WebAssembly travels gzipped inside the page (a third of
// the bytes it would take as it is); the browser unpacks it here.
Module.instantiateWasm = (imports, done) => {
  const raw = atob(zorvexWasm);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
  new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer()
    .then((wasm) => WebAssembly.instantiate(wasm, imports))
    .then((r) => done(r.instance, r.module))
    .catch((e) => Module.zorvexRefuse('This browser cannot run the show: ' + e.message));
  return {};
};

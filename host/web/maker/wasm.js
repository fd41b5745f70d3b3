// The maker's module (the packer's content side as WebAssembly) as the
// page's modules call it: bytes in, bytes and reasons out.
export let M = null;

export function useModule(module) { M = module; }

// `fn(pointer, length)` with `bytes` copied into the module for the call.
export function withBytes(bytes, fn) {
  const p = M._zorvex_maker_alloc(bytes.length);
  if (!p) throw new RangeError('no room for ' + bytes.length + ' bytes');
  try {
    M.HEAPU8.set(bytes, p);
    return fn(p, bytes.length);
  } finally {
    M._zorvex_maker_free(p);
  }
}
export const outBytes = (n) => M.HEAPU8.slice(M._zorvex_maker_out(), M._zorvex_maker_out() + n);
export const lastError = () => M.UTF8ToString(M._zorvex_maker_error());

// The headless host under node: V8 reserves about 10 GiB of address space
// for every WebAssembly memory (guard regions that let it leave out bounds
// checks), and node itself needs some more, so under a ulimit -v below
// kNeededKib the program cannot run: node ends in an abort, or with its
// whole minified script on standard error. Said in one line here, before
// the program is loaded. The figure is measured (a whole show needed
// 11,421,875 KiB under node 20), with room for another version's needs.
(() => {
  const kNeededKib = 11600000;
  let limitKib = 0;
  try {
    const found = /^Max address space\s+(\d+)/m.exec(require("fs").readFileSync("/proc/self/limits", "utf8"));
    if (found) limitKib = Math.floor(Number(found[1]) / 1024);
  } catch (e) {
    // No limits to read: the probe below still tells.
  }
  let room = limitKib === 0 || limitKib >= kNeededKib;
  if (room) {
    try {
      new WebAssembly.Memory({ initial: 1 });
    } catch (e) {
      if (!(e instanceof RangeError)) throw e;
      room = false;
    }
  }
  if (room) return;
  process.stderr.write(
    "zorvex: the node build needs an address space of " + kNeededKib + " KiB (ulimit -v), " +
      "most of it for WebAssembly's guard regions" + (limitKib ? "; this one has " + limitKib + " KiB" : "") +
      " (zorvex.exe --headless needs about 9 MB)\n");
  process.exit(1);
})();

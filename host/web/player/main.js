// The player page's script: the page around the program, its canvas and
// the show's state, joined to the program by the bridge; the program is
// ZorvexPageModule, emscripten's module of page.cpp, which compose.mjs
// puts before this script with its WebAssembly as zorvexWasm.
import { packedWasm } from '../shared/packed_wasm.js';
import { connect, press } from '../bridge.js';
import { listen } from './ui.js';
import { playAgain, listenForAddress } from './show.js';
import { followBox } from './canvas.js';

const Module = {};
listenForAddress();
listen({ press, playAgain });
followBox();
connect(Module);
Module.instantiateWasm = packedWasm(zorvexWasm, (why) => Module.hooks.$refuse(why));
// No messages of the runtime on the console.
Module.print = Module.printErr = () => {};
ZorvexPageModule(Module);

// The player page's script: the page around the program and its canvas,
// then the program (ZorvexPageModule, emscripten's module of page.cpp, put
// before this script with its WebAssembly as zorvexWasm by compose.mjs).
import { packedWasm } from '../shared/packed_wasm.js';
import { pageSide } from './page.js';
import { canvasSide } from './canvas.js';

const Module = {};
pageSide(Module);
canvasSide(Module);
Module.instantiateWasm = packedWasm(zorvexWasm, (why) => Module.zorvexRefuse(why));
ZorvexPageModule(Module);

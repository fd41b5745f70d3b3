// The maker page: a picture and a text made into an intro by the packer's
// own content side (ZorvexMakerModule, WebAssembly), played in the preview
// by the player page itself, and taken away as that page or as a link.
// window.zorvexMaker is the interface for tests and for other outputs (the
// intro's bytes, its page, a place in the outputs section, a change event).
// Each part is a module of its own: the picture (picture.js, with the
// worker's page side in worker_bridge.js and its own side in worker.js),
// the text (text.js), the preview (preview.js) and the outputs (outputs.js).
import { packedWasm, fromBase64 } from '../shared/packed_wasm.js';
import { $, state, events, say, changed, followChanges } from './state.js';
import { M, useModule, withBytes, lastError } from './wasm.js';
import { takePicture, listenForPictures } from './picture.js';
import { checkText, listenForText, startText } from './text.js';
import { listenForTunes } from './tune.js';
import { schedulePreview, startPreview, previewWindow } from './preview.js';
import { introBytes, pageBytes, served, currentLink, updateLink, usePageTemplate, listenForOutputs }
  from './outputs.js';

const DATA = window.ZORVEX_MAKER_DATA;

listenForPictures();
listenForText();
startPreview();
listenForOutputs();
followChanges(updateLink);
followChanges(() => schedulePreview(0));

window.zorvexMaker = {
  state,
  events,                                  // 'change' when the intro changes
  outputs: $('outputs'),                   // where further outputs go
  introBytes: () => introBytes(),          // text block and picture, as a link carries them
  pageBytes: () => pageBytes(),            // the intro's page, as zorvex-pack --web writes it
  link: () => (served ? currentLink() : null),
  preview: () => previewWindow(),
  takePicture: (file) => takePicture(file, 'script'),
};

const cannotStart = (e) =>
  say('preview', 'The maker could not start in this browser: ' + (e && e.message ? e.message : e), 'bad');

ZorvexMakerModule({ instantiateWasm: packedWasm(zorvexMakerWasm, cannotStart) }).then((module) => {
  useModule(module);
  usePageTemplate(DATA.template, DATA.intro.textOffset);
  const blocks = fromBase64(DATA.intro.base64);
  if (!withBytes(blocks, (p, n) => M._zorvex_maker_take_blocks(p, n))) throw new Error(lastError());
  startText();
  listenForTunes();
  say('picture', 'The show\'s own picture, until you choose yours.', '');
  checkText(false);
  state.ready = true;
  changed();
}).catch(cannotStart);

// The maker page: a picture and a text made into an intro by the packer's
// own content side (ZorvexMakerModule, WebAssembly), played in the preview
// by the player page itself, and taken away as that page or as a link.
// window.zorvexMaker is the interface for tests and for other outputs (the
// intro's bytes, its page, a place in the outputs section, a change event).
(function () {
  'use strict';
  const DATA = window.ZORVEX_MAKER_DATA;
  const $ = (id) => document.getElementById(id);
  const MiB = 1024 * 1024;
  // The native packer's limits.
  const LIMITS = { fileBytes: 64 * MiB, pixels: 50000000, side: 32768 };
  const HEADER_BYTES = 512 * 1024;  // enough to find a JPEG's size behind its EXIF
  const TEXT_DELAY_MS = 250;        // typing settles this long before the preview restarts

  const lines = {};
  for (const name of ['picture', 'text', 'preview', 'download', 'link']) lines[name] = $(name + '-line');
  function say(name, text, kind) {
    const el = lines[name];
    el.textContent = text;
    el.className = 'line' + (kind ? ' ' + kind : '');
    state.lines[name] = { text, kind: kind || '' };
  }

  const state = {
    ready: false,
    generation: 0,       // previews made so far
    pictureGeneration: 0,
    lines: {},
    picture: null,       // { name, format, width, height, colors, asIs }
    pictureBy: null,     // 'worker' or 'page': where the last picture was made
    textOk: true,
    timings: {},         // picture chosen and preview shown, performance.now() ms
  };
  const events = new EventTarget();

  let M = null;          // the WebAssembly module
  let templatePtr = 0, templateLength = 0;

  function withBytes(bytes, fn) {
    const p = M._zorvex_maker_alloc(bytes.length);
    if (!p) throw new RangeError('no room for ' + bytes.length + ' bytes');
    try {
      M.HEAPU8.set(bytes, p);
      return fn(p, bytes.length);
    } finally {
      M._zorvex_maker_free(p);
    }
  }
  const outBytes = (n) => M.HEAPU8.slice(M._zorvex_maker_out(), M._zorvex_maker_out() + n);
  const lastError = () => M.UTF8ToString(M._zorvex_maker_error());

  function base64ToBytes(b64) {
    const raw = atob(b64);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) out[i] = raw.charCodeAt(i);
    return out;
  }

  // ---- The intro's bytes and page -------------------------------------

  function introBytes() { return outBytes(M._zorvex_maker_blocks()); }
  function pageBytes() {
    const n = M._zorvex_maker_page(templatePtr, templateLength, DATA.intro.textOffset);
    if (n < 0) throw new Error(lastError());
    return outBytes(n);
  }
  function changed() {
    events.dispatchEvent(new Event('change'));
    updateLink();
    schedulePreview(0);
  }

  // ---- The picture ----------------------------------------------------

  const be16 = (b, i) => (b[i] << 8) | b[i + 1];
  const be32 = (b, i) => ((b[i] << 24) >>> 0) + (b[i + 1] << 16) + (b[i + 2] << 8) + b[i + 3];
  const le16 = (b, i) => b[i] | (b[i + 1] << 8);
  const le24 = (b, i) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16);
  const le32 = (b, i) => (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16)) + ((b[i + 3] << 24) >>> 0);
  const ascii = (b, i, n) => String.fromCharCode.apply(null, b.subarray(i, i + n));

  // The format and, where its header says it before any pixel, the size.
  function sniff(b) {
    if (b.length >= 24 && be32(b, 0) === 0x89504e47 && ascii(b, 12, 4) === 'IHDR')
      return { format: 'PNG', width: be32(b, 16), height: be32(b, 20) };
    if (b.length >= 10 && ascii(b, 0, 4) === 'GIF8') return { format: 'GIF', width: le16(b, 6), height: le16(b, 8) };
    if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) {
      for (let i = 2; i + 9 < b.length;) {
        if (b[i] !== 0xff) break;
        const m = b[i + 1];
        if (m === 0xff) { ++i; continue; }
        if (m === 0xd8 || m === 0x01 || (m >= 0xd0 && m <= 0xd7)) { i += 2; continue; }
        if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc)
          return { format: 'JPEG', width: be16(b, i + 7), height: be16(b, i + 5) };
        i += 2 + be16(b, i + 2);
      }
      return { format: 'JPEG' };
    }
    if (b.length >= 30 && ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WEBP') {
      const chunk = ascii(b, 12, 4);
      if (chunk === 'VP8X') return { format: 'WebP', width: 1 + le24(b, 24), height: 1 + le24(b, 27) };
      if (chunk === 'VP8L')
        return { format: 'WebP', width: 1 + (b[21] | ((b[22] & 0x3f) << 8)),
          height: 1 + ((b[22] >> 6) | (b[23] << 2) | ((b[24] & 0x0f) << 10)) };
      if (chunk === 'VP8 ') return { format: 'WebP', width: le16(b, 26) & 0x3fff, height: le16(b, 28) & 0x3fff };
      return { format: 'WebP' };
    }
    if (b.length >= 26 && b[0] === 0x42 && b[1] === 0x4d)
      return { format: 'BMP', width: le32(b, 18) | 0, height: Math.abs(le32(b, 22) | 0) };
    if (b.length >= 12 && ascii(b, 4, 4) === 'ftyp') {
      const brand = ascii(b, 8, 4);
      const format = /^avi[fs]/.test(brand) ? 'AVIF' : /^(heic|heix|hevc|mif1|msf1)/.test(brand) ? 'HEIF' : null;
      if (!format) return null;
      // Every image's size is in an ispe property; the largest counts.
      let width = 0, height = 0;
      for (let i = 12; i + 16 <= b.length; ++i) {
        if (b[i] === 0x69 && ascii(b, i, 4) === 'ispe') {
          const w = be32(b, i + 8), h = be32(b, i + 12);
          if (w * h > width * height) { width = w; height = h; }
        }
      }
      return width ? { format, width, height } : { format };
    }
    if (b.length >= 4 && ((b[0] === 0x49 && b[1] === 0x49 && b[2] === 42) || (b[0] === 0x4d && b[1] === 0x4d && b[3] === 42)))
      return { format: 'TIFF' };
    return null;
  }

  // The native reader's refusal of a size, in its words.
  function sizeRefusal(format, width, height) {
    const size = width + 'x' + height;
    if (width <= 0 || height <= 0) return `the ${format} claims a size of ${size} pixels: there is no picture to show`;
    if (width > LIMITS.side || height > LIMITS.side)
      return `the ${format} claims ${size} pixels, more than the ${LIMITS.side} a picture may have in either direction`;
    if (width * height > LIMITS.pixels)
      return `the ${format} claims ${size} pixels (${(width * height / 1e6).toFixed(1)} million), more than the ` +
        `${LIMITS.pixels / 1e6} million a picture may have`;
    return null;
  }

  let pictureToken = 0;
  async function takePicture(file, how) {
    const token = ++pictureToken;
    state.timings.pictureChosen = performance.now();
    const name = file.name || 'the pasted picture';
    const refuse = (why) => {
      if (token !== pictureToken) return;
      say('picture', `${name}: ${why}. The picture before stays.`, 'bad');
      state.pictureGeneration++;
    };
    if (!file.size) return refuse('the file is empty');
    if (file.size > LIMITS.fileBytes)
      return refuse(`the file has ${(file.size / MiB).toFixed(1)} MiB, more than the 64 MiB a picture may have`);
    say('picture', `Reading ${name}…`, '');
    let head;
    try {
      head = new Uint8Array(await file.slice(0, HEADER_BYTES).arrayBuffer());
    } catch (e) {
      return refuse('the browser could not read the file');
    }
    const info = sniff(head);
    if (info && info.width !== undefined) {
      const why = sizeRefusal(info.format, info.width, info.height);
      if (why) return refuse(why);
    }
    // A GIF made for the show is used as it is, as the packer does.
    if (info && info.format === 'GIF') {
      const whole = head.length === file.size ? head : new Uint8Array(await file.arrayBuffer());
      if (token !== pictureToken) return;
      if (withBytes(whole, (p, n) => M._zorvex_maker_reader_gif(p, n))) {
        return accept(token, { name, format: 'GIF', width: 320, height: 200, colors: M._zorvex_maker_colors(), asIs: true });
      }
    }
    if (info && (info.format === 'PNG' || info.format === 'JPEG')) return readAsPacker(token, file, name, info, how, refuse);
    let bitmap;
    try {
      bitmap = await createImageBitmap(file, { imageOrientation: 'from-image', colorSpaceConversion: 'none',
        premultiplyAlpha: 'none' });
    } catch (e) {
      if (token !== pictureToken) return;
      return refuse(info ? `this browser cannot decode the ${info.format} (is the file damaged?)`
        : 'not a picture this browser can read');
    }
    if (token !== pictureToken) { bitmap.close(); return; }
    state.timings.pictureDecoded = performance.now();
    const format = info ? info.format : 'picture';
    const why = sizeRefusal(format, bitmap.width, bitmap.height);
    if (why) { bitmap.close(); return refuse(why); }
    const width = bitmap.width, height = bitmap.height;
    const made = await makeInWorker(bitmap);
    if (token !== pictureToken) return;
    if (made) {
      if (made.error) return refuse(made.error);
      state.timings.picturePixels = made.pixelsAt - performance.timeOrigin;
      state.timings.pictureMade = made.madeAt - performance.timeOrigin;
      withBytes(made.gif, (p, n) => M._zorvex_maker_take_picture(p, n, made.colors));
      state.pictureBy = 'worker';
      return accept(token, { name, format, width, height, colors: made.colors, asIs: false, how });
    }
    // Without a worker the page does the work itself (and is busy meanwhile).
    let rgba;
    try {
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const ctx = canvas.getContext('2d', { willReadFrequently: true });
      ctx.drawImage(bitmap, 0, 0);
      rgba = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
      canvas.width = canvas.height = 0;
    } catch (e) {
      bitmap.close();
      return refuse('the browser has no room for its pixels');
    }
    bitmap.close();
    state.timings.picturePixels = performance.now();
    let colors = 0;
    try {
      colors = withBytes(rgba, (p) => M._zorvex_maker_picture(p, width, height));
    } catch (e) {
      return refuse('there is no room for its pixels in this tab');
    }
    if (!colors) return refuse(lastError());
    state.timings.pictureMade = performance.now();
    state.pictureBy = 'page';
    accept(token, { name, format, width, height, colors, asIs: false, how });
  }

  // A PNG or JPEG is read by zorvex-pack's own readers, in the module (the
  // worker's, else the page's): its pixels, the damage found and the words
  // that refuse it are the packer's.
  async function readAsPacker(token, file, name, { format }, how, refuse) {
    let made = await makeInWorker(file);
    if (token !== pictureToken) return;
    if (!made) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (token !== pictureToken) return;
      const at = performance.timeOrigin + performance.now();
      try {
        made = { colors: withBytes(bytes, (p, n) => M._zorvex_maker_read_picture(p, n)) };
      } catch (e) {
        return refuse('there is no room for its pixels in this tab');
      }
      made = made.colors ? readResult(M, made.colors, at) : { error: M.UTF8ToString(M._zorvex_maker_read_error()) };
    } else if (made.gif) {
      withBytes(made.gif, (p, n) => M._zorvex_maker_take_picture(p, n, made.colors));
    }
    if (made.error) return refuse(made.error);
    state.timings.pictureDecoded = state.timings.picturePixels = made.pixelsAt - performance.timeOrigin;
    state.timings.pictureMade = made.madeAt - performance.timeOrigin;
    state.pictureBy = made.gif ? 'worker' : 'page';
    accept(token, { name, format, width: made.width, height: made.height, colors: made.colors, asIs: false, how });
  }
  // What the module says of the picture its readers read, begun at `at`.
  function readResult(M, colors, at) {
    return { colors, width: M._zorvex_maker_read_width(), height: M._zorvex_maker_read_height(),
      pixelsAt: at + M._zorvex_maker_read_ms(), madeAt: performance.timeOrigin + performance.now() };
  }

  // Reading a large picture's pixels and fitting and quantising them take
  // a while (about 2 s for 48 megapixels): a worker with its own instance
  // of the module does it, so the page goes on playing and answering. It
  // resolves with { gif, colors } or { error }, or null where no worker can
  // be had.
  let worker = null, workerBroken = false, workerCalls = 0;
  const workerWaits = new Map();
  function startWorker() {
    if (worker || workerBroken) return worker;
    try {
      const source = document.getElementById('maker-wasm').textContent + '\n' + readResult.toString() +
        '\n(' + pictureWorker.toString() + ')();';
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      worker = new Worker(url);
      URL.revokeObjectURL(url);
      worker.onmessage = (e) => {
        const wait = workerWaits.get(e.data.call);
        workerWaits.delete(e.data.call);
        if (wait) wait(e.data);
      };
      worker.onerror = (e) => {
        e.preventDefault();
        // A worker that cannot start (or broke) hands its calls back to the page.
        worker.terminate();
        worker = null;
        workerBroken = true;
        for (const wait of workerWaits.values()) wait(null);
        workerWaits.clear();
      };
    } catch (e) {
      workerBroken = true;
      worker = null;
    }
    return worker;
  }
  function makeInWorker(bitmap) {  // or a PNG or JPEG file, for the packer's readers
    const w = startWorker();
    if (!w) return Promise.resolve(null);
    const call = ++workerCalls;
    return new Promise((resolve) => {
      workerWaits.set(call, (answer) => {
        if (answer && answer.lost) {
          // Its module gave out (no room): a new worker for the next picture.
          w.terminate();
          if (worker === w) worker = null;
        }
        resolve(answer);
      });
      w.postMessage({ call, bitmap }, bitmap instanceof Blob ? [] : [bitmap]);
    });
  }
  // The worker's side (its text is put behind the module's in the worker).
  function pictureWorker() {
    const module = ZorvexMakerModule();
    self.onmessage = async (e) => {
      const { call, bitmap } = e.data;
      const M = await module;
      const now = () => performance.timeOrigin + performance.now();
      let p = 0;
      try {
        if (bitmap instanceof Blob) {
          const file = new Uint8Array(await bitmap.arrayBuffer()), at = now();
          p = M._zorvex_maker_alloc(file.length);
          if (!p) throw new RangeError('no room');
          M.HEAPU8.set(file, p);
          const colors = M._zorvex_maker_read_picture(p, file.length);
          M._zorvex_maker_free(p);
          p = 0;
          if (!colors) return self.postMessage({ call, error: M.UTF8ToString(M._zorvex_maker_read_error()) });
          const n = M._zorvex_maker_gif(), gif = M.HEAPU8.slice(M._zorvex_maker_out(), M._zorvex_maker_out() + n);
          return self.postMessage({ call, gif, ...readResult(M, colors, at) }, [gif.buffer]);
        }
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const ctx = canvas.getContext('2d', { willReadFrequently: true });
        ctx.drawImage(bitmap, 0, 0);
        const rgba = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
        bitmap.close();
        const pixelsAt = now();
        p = M._zorvex_maker_alloc(rgba.length);
        if (!p) throw new RangeError('no room');
        M.HEAPU8.set(rgba, p);
        const colors = M._zorvex_maker_picture(p, canvas.width, canvas.height);
        M._zorvex_maker_free(p);
        p = 0;
        if (!colors) return self.postMessage({ call, error: M.UTF8ToString(M._zorvex_maker_error()) });
        const n = M._zorvex_maker_gif();
        const gif = M.HEAPU8.slice(M._zorvex_maker_out(), M._zorvex_maker_out() + n);
        self.postMessage({ call, gif, colors, pixelsAt, madeAt: now() }, [gif.buffer]);
      } catch (err) {
        if (p) M._zorvex_maker_free(p);
        self.postMessage({ call, error: 'there is no room for its pixels in this tab', lost: true });
      }
    };
  }

  function accept(token, picture) {
    if (token !== pictureToken) return;
    state.picture = picture;
    state.pictureGeneration++;
    say('picture', picture.asIs
      ? `${picture.name}: a GIF made for the show, used as it is (${picture.colors} colours).`
      : `${picture.name}: ${picture.width}×${picture.height} ${picture.format}, fitted into 320×200 in ` +
        `${picture.colors} colours.`, 'good');
    changed();
  }

  for (const id of ['picture-file', 'picture-camera']) {
    const input = $(id);
    input.addEventListener('change', () => {
      if (input.files && input.files[0]) takePicture(input.files[0], id === 'picture-camera' ? 'camera' : 'file');
      input.value = '';
    });
  }
  const drop = $('drop');
  document.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  document.addEventListener('dragleave', (e) => { if (!e.relatedTarget) drop.classList.remove('over'); });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (file) takePicture(file, 'drop');
    else say('picture', 'What was dropped is not a file: drop a picture file.', 'bad');
  });
  document.addEventListener('paste', (e) => {
    const items = e.clipboardData ? Array.from(e.clipboardData.items) : [];
    const item = items.find((i) => i.kind === 'file');
    if (!item) return;  // text pasted into the text field stays the field's
    e.preventDefault();
    takePicture(item.getAsFile(), 'paste');
  });

  // ---- The text -------------------------------------------------------

  const text = $('text'), marks = $('text-marks'), count = $('count');
  let characters = 545;

  // The characters as the packer counts them: no byte order mark at the
  // start, no line end at the very end, a line end (CR LF too) as one.
  function countCharacters(s) {
    if (s.charCodeAt(0) === 0xfeff) s = s.slice(1);
    s = s.replace(/(\r\n|\r|\n)$/, '').replace(/\r\n/g, '\n');
    return Array.from(s).length;
  }

  // Where (in UTF-16 units of the field) line `line`, column `column` of
  // the packer's message lies: columns count characters, a line end ends a line.
  function offsetOf(s, line, column) {
    let at = s.charCodeAt(0) === 0xfeff ? 1 : 0, l = 1, c = 0;
    while (at < s.length) {
      const cp = s.codePointAt(at);
      const size = cp > 0xffff ? 2 : 1;
      if (cp === 10 || cp === 13) {
        at += cp === 13 && s.charCodeAt(at + 1) === 10 ? 2 : 1;
        ++l;
        c = 0;
        continue;
      }
      ++c;
      if (l === line && c === column) return { start: at, end: at + size };
      at += size;
    }
    return null;
  }
  // The index in the field of character n (counted as the packer counts).
  function offsetOfCharacter(s, n) {
    let at = s.charCodeAt(0) === 0xfeff ? 1 : 0, k = 0;
    while (at < s.length && k < n) {
      const cp = s.codePointAt(at);
      at += cp > 0xffff ? 2 : cp === 13 && s.charCodeAt(at + 1) === 10 ? 2 : 1;
      ++k;
    }
    return at;
  }

  function showMarks(s, ranges) {
    marks.textContent = '';
    let at = 0;
    for (const r of ranges) {
      marks.append(s.slice(at, r.start));
      const m = document.createElement('mark');
      m.textContent = s.slice(r.start, r.end);
      marks.append(m);
      at = r.end;
    }
    marks.append(s.slice(at) + '\n');
    marks.scrollTop = text.scrollTop;
  }

  let textTimer = 0;
  function checkText(restart) {
    const s = text.value;
    const n = countCharacters(s);
    count.textContent = `${n} of ${characters} characters`;
    count.className = 'line' + (n > characters ? ' bad' : '');
    const ok = withBytes(new TextEncoder().encode(s), (p, len) => M._zorvex_maker_text(p, len));
    state.textOk = !!ok;
    if (ok) {
      showMarks(s, []);
      if (n === 0) say('text', 'The text is empty: the scroller will show only blanks.', '');
      else say('text', '', '');
    } else {
      const why = lastError();
      const where = /at line (\d+), column (\d+)/.exec(why);
      const ranges = [];
      if (where) {
        const r = offsetOf(s, +where[1], +where[2]);
        if (r) ranges.push(r);
      } else if (n > characters) {
        ranges.push({ start: offsetOfCharacter(s, characters), end: s.length });
      }
      showMarks(s, ranges);
      say('text', why.charAt(0).toUpperCase() + why.slice(1) + '. The preview keeps the last text that fits.', 'bad');
    }
    if (ok && restart) {
      clearTimeout(textTimer);
      textTimer = setTimeout(changed, TEXT_DELAY_MS);
    }
  }
  text.addEventListener('input', () => {
    state.timings.textChanged = performance.now();
    checkText(true);
  });
  text.addEventListener('scroll', () => { marks.scrollTop = text.scrollTop; });

  // ---- The preview ----------------------------------------------------

  const preview = $('preview');
  const startPicture = $('start-picture');
  let previewUrl = null, previewTimer = 0, watch = 0;

  // The preview's address: the maker's own settings (a key script, the
  // clock) pass on to it, with where it starts.
  function previewFragment() {
    const own = location.hash.replace(/^#/, '').split('&').filter((p) => p && !/^start=/i.test(p));
    if (startPicture.checked) own.push('start=picture');
    return own.length ? '#' + own.join('&') : '';
  }
  function schedulePreview(delay) {
    clearTimeout(previewTimer);
    previewTimer = setTimeout(makePreview, delay);
  }
  function makePreview() {
    let page;
    try {
      page = pageBytes();
    } catch (e) {
      say('preview', 'The preview cannot be made: ' + e.message, 'bad');
      return;
    }
    const old = previewUrl;
    previewUrl = state.previewUrl = URL.createObjectURL(new Blob([page], { type: 'text/html' }));
    state.generation++;
    state.previewShown = false;
    preview.src = previewUrl + previewFragment();
    if (old) setTimeout(() => URL.revokeObjectURL(old), 2000);
    watchPreview(state.generation);
  }
  // Notes when the new preview shows its first frame (the page's own
  // interface; out of reach where the browser keeps the frame apart).
  function watchPreview(generation) {
    clearInterval(watch);
    const started = performance.now();
    watch = setInterval(() => {
      if (generation !== state.generation || performance.now() - started > 10000) return clearInterval(watch);
      let z = null;
      try {
        // Until the new page is there, the frame still holds the one before.
        const w = preview.contentWindow;
        if (w && w.location.href.startsWith(state.previewUrl)) z = w.zorvex;
      } catch (e) { return clearInterval(watch); }
      if (z && z.shown > 0) {
        clearInterval(watch);
        state.previewShown = true;
        state.timings.previewShown = performance.now();
      }
    }, 4);
  }
  $('restart').addEventListener('click', () => makePreview());
  startPicture.addEventListener('change', () => makePreview());

  // ---- The outputs ----------------------------------------------------

  $('download').addEventListener('click', () => {
    let page;
    try {
      page = pageBytes();
    } catch (e) {
      say('download', 'The page cannot be made: ' + e.message, 'bad');
      return;
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([page], { type: 'text/html' }));
    a.download = 'zorvex.html';
    document.body.append(a);
    try {
      a.click();
      say('download', `zorvex.html (${Math.round(page.length / 1024)} kB) goes to your downloads. Nothing came? ` +
        'The browser blocked it: allow downloads for this page and press again.', 'good');
    } catch (e) {
      say('download', 'The browser refused the download: ' + e.message, 'bad');
    }
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  });

  const served = location.protocol === 'http:' || location.protocol === 'https:';
  const linkField = $('link');
  function currentLink() {
    const base = new URL('zorvex.html', location.href);
    base.hash = '';
    const n = withBytes(new TextEncoder().encode(base.href + '\0'), (p) => M._zorvex_maker_link(p));
    return new TextDecoder().decode(outBytes(n));
  }
  function updateLink() {
    if (!served) {
      $('copy-link').disabled = true;
      say('link', 'A link needs this maker on a web server, beside zorvex.html: opened from a file ' +
        `(${location.protocol}//), a link would point into this device only.`, '');
      return;
    }
    linkField.value = currentLink();
    linkField.hidden = false;
    say('link', `Plays your intro in zorvex.html beside this maker (${Math.round(linkField.value.length / 1024)} kB ` +
      'of link; the intro stays in the link, no server sees it).', '');
  }
  $('copy-link').addEventListener('click', async () => {
    const link = linkField.value;
    try {
      await navigator.clipboard.writeText(link);
      say('link', 'The link is on the clipboard.', 'good');
    } catch (e) {
      linkField.focus();
      linkField.select();
      say('link', 'The browser does not let the page copy: the link is selected, copy it yourself.', 'bad');
    }
  });

  // ---- Start ----------------------------------------------------------

  window.zorvexMaker = {
    state,
    events,                                  // 'change' when the intro changes
    outputs: $('outputs'),                   // where further outputs go
    introBytes: () => introBytes(),          // text block and picture, as a link carries them
    pageBytes: () => pageBytes(),            // the intro's page, as zorvex-pack --web writes it
    link: () => (served ? currentLink() : null),
    preview: () => preview.contentWindow,
    takePicture: (file) => takePicture(file, 'script'),
  };

  ZorvexMakerModule().then((module) => {
    M = module;
    characters = M._zorvex_maker_text_characters();
    const template = new TextEncoder().encode(DATA.template);
    templateLength = template.length;
    templatePtr = M._zorvex_maker_alloc(templateLength);
    M.HEAPU8.set(template, templatePtr);
    const blocks = base64ToBytes(DATA.intro.base64);
    if (!withBytes(blocks, (p, n) => M._zorvex_maker_take_blocks(p, n))) throw new Error(lastError());
    text.value = M.UTF8ToString(M._zorvex_maker_current_text()).replace(/ +$/, '');
    say('picture', 'The show\'s own picture, until you choose yours.', '');
    checkText(false);
    state.ready = true;
    changed();
  }).catch((e) => {
    say('preview', 'The maker could not start in this browser: ' + (e && e.message ? e.message : e), 'bad');
  });
})();

// The browsers the page tests run in, and the one place that knows what
// the pages offer a test. Debian's chromium is driven over the DevTools
// protocol and firefox-esr over WebDriver BiDi, both through puppeteer-core,
// so a test is written once and takes the browser as a parameter.
// Every step has a time limit, and a step that runs out says what it
// waited for: a browser that stops answering fails the test, it does not
// hang it.
import { describe, before, after } from 'node:test';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { basename, join } from 'node:path';
import puppeteer from 'puppeteer-core';

// Which program each browser is, found on the PATH (CHROMIUM and FIREFOX
// name another), and how puppeteer speaks to it.
const KINDS = {
  chromium: { program: () => process.env.CHROMIUM || onPath('chromium'), browser: 'chrome', protocol: 'cdp' },
  firefox: { program: () => process.env.FIREFOX || onPath('firefox-esr'), browser: 'firefox', protocol: 'webDriverBiDi' },
};

function onPath(name) {
  try {
    return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error(`${name} is not on the PATH`);
  }
}

// A protocol request that gets no answer at all fails after this; each
// step below has a shorter limit of its own that says more.
const PROTOCOL_MS = 300000;

// The browsers a test file runs in: ZORVEX_BROWSER names one (CTest runs
// each file once per browser, side by side), else both, one after the other.
export function browserNames() {
  const asked = process.env.ZORVEX_BROWSER;
  if (!asked) return Object.keys(KINDS);
  for (const name of asked.split(',')) if (!KINDS[name]) throw new Error(`ZORVEX_BROWSER: no browser '${name}'`);
  return asked.split(',');
}

// Fails with what was waited for once `promise` has taken `ms`.
export async function within(promise, ms, what) {
  let timer;
  try {
    return await Promise.race([promise, new Promise((_, fail) => {
      timer = setTimeout(() => fail(new Error(`timed out after ${ms / 1000} s waiting for ${what}`)), ms);
    })]);
  } finally {
    clearTimeout(timer);
  }
}

// describe() once per browser, with the browser started before its tests
// and ended after them; `body(browser)` declares the tests.
export function inBrowsers(what, body, { width = 800, height = 600 } = {}) {
  for (const name of browserNames())
    describe(name, () => {
      const browser = new Browser(name, what, { width, height });
      before(() => browser.launch());
      after(() => browser.close());
      body(browser);
    });
}

export class Browser {
  constructor(name, what, size, extraArgs = []) {
    this.name = name;
    this.what = what;
    this.size = size;
    this.extraArgs = extraArgs;
  }

  // One browser started on its own (for the benchmarks: chromium, with
  // `extraArgs` on its command line).
  static async launch({ name = 'chromium', width = 800, height = 600, extraArgs = [] } = {}) {
    const browser = new Browser(name, 'the benchmark', { width, height }, extraArgs);
    await browser.launch();
    return browser;
  }
  newPage(options) { return this.open(undefined, options); }
  get proc() { return this.b.process(); }

  get chromium() { return this.name === 'chromium'; }
  get firefox() { return this.name === 'firefox'; }

  // A test's skip for what this browser cannot do: `reasons` maps a
  // browser's name to why not.
  cannot(reasons) { return reasons[this.name] ? `${this.name} cannot: ${reasons[this.name]}` : false; }

  async launch() {
    const kind = KINDS[this.name];
    const { width, height } = this.size;
    const args = kind.protocol === 'cdp'
      ? ['--disable-gpu', '--disable-quic', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--disable-features=Translate,MediaRouter', '--mute-audio', `--window-size=${width},${height}`,
        ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), ...this.extraArgs]
      : ['--width', String(width), '--height', String(height), ...this.extraArgs];
    try {
      this.b = await within(puppeteer.launch({
        browser: kind.browser, protocol: kind.protocol, executablePath: kind.program(), headless: true, args,
        defaultViewport: { width, height }, protocolTimeout: PROTOCOL_MS, timeout: 60000,
        env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' },
        // Without a sound card Firefox's audio never starts (its contexts stay
        // suspended); its mock device runs them as a card would.
        extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.cubeb.force_mock_context': true },
      }), 90000, `${this.name} to start`);
    } catch (e) {
      throw new Error(`${this.name} cannot start here, so ${this.what} cannot be tested in it: ${e.message}`);
    }
  }

  async close() {
    if (!this.b) return;
    const proc = this.b.process();
    try {
      await within(this.b.close(), 20000, `${this.name} to close`);
    } catch {
      proc?.kill('SIGKILL');
    }
  }

  // A new tab of `width` by `height` CSS pixels, `ratio` device pixels to
  // each, a phone's touch screen when `touch` (in chromium: Firefox takes
  // touches, but over WebDriver BiDi it cannot stand for a touch screen,
  // so its pointer stays fine); `setup` runs in each of its
  // documents before the page's own script (in a block of its own: the
  // pages' scripts have short top-level names); downloads go to the folder
  // `downloads` without asking. Then `url` is opened, when given.
  async open(url, { width = this.size.width, height = this.size.height, ratio = 1, touch = false, setup, downloads } = {}) {
    const context = downloads
      ? await within(this.b.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } }),
        20000, 'a browser context that saves downloads')
      : this.b.defaultBrowserContext();
    const tab = new Tab(this, await within(context.newPage(), 20000, 'a new tab'), downloads ? context : null);
    tab.downloads = downloads;
    await tab.resize(width, height, { ratio, touch });
    if (setup) await within(tab.p.evaluateOnNewDocument(new Function(`{${setup}}`)), 10000, 'the setup script');
    if (url) await tab.goto(url);
    return tab;
  }

  // A tab with the player at `url` (its hash included), once it has left
  // its loading state.
  async player(url, options) {
    const tab = await this.open(url, options);
    await tab.z.loaded();
    return tab;
  }

  // A tab with the maker at `url`, once it is ready.
  async maker(url, options) {
    const tab = await this.open(url, options);
    await tab.until(`${MAKER} && ${MAKER}.state.ready`, 30000);
    return tab;
  }
}

// Where a test reaches the pages' interfaces for tests: the player's of a
// window (`at`, e.g. a frame's), the maker's and the video control's.
const PLAYER = (at) => `${at}.zorvex`;
const MAKER = 'window.zorvexMaker';
const VIDEO = 'window.zorvexVideo';
const PREVIEW = 'document.getElementById("preview").contentWindow';

export class Tab {
  constructor(browser, page, context) {
    this.browser = browser;
    this.p = page;
    this.context = context;
    this.console = [];   // every console message and uncaught exception
    page.on('console', (m) => this.console.push(`console.${m.type()}: ${m.text()}`));
    page.on('pageerror', (e) => this.console.push(`exception: ${e.message}`));
  }

  // The page's size in CSS pixels; `ratio` device pixels to each, and a
  // phone's touch screen when `touch` (set before a page is opened: in
  // chromium a change of touch reloads it).
  resize(width, height, { ratio = 1, touch = false } = {}) {
    return within(this.p.setViewport({ width, height, deviceScaleFactor: ratio, isMobile: touch, hasTouch: touch }),
      10000, `the viewport to become ${width}x${height}`);
  }

  // Opens `url` and resolves once its load event has fired.
  async goto(url, timeoutMs = 30000) {
    const shown = url.length > 200 ? `${url.slice(0, 200)}…` : url;
    try {
      await this.p.goto(url, { waitUntil: 'load', timeout: timeoutMs });
    } catch (e) {
      throw new Error(`cannot open ${shown}: ${e.message}`);
    }
  }

  // The value of a script expression (promises are awaited), through JSON,
  // so that both browsers give the same values; in the frame `frame` when
  // given (a puppeteer frame, see frameOf).
  async eval(expression, timeoutMs = 120000, frame = this.p.mainFrame()) {
    frame ??= this.p.mainFrame();
    const json = await within(frame.evaluate(`(async () => JSON.stringify(await (${expression})))()`), timeoutMs,
      `the page to evaluate ${expression.length > 300 ? expression.slice(0, 300) + '…' : expression}`);
    return json === undefined ? undefined : JSON.parse(json);
  }

  // Waits until `expression` is true (polled in the page), or fails after
  // timeoutMs saying what it waited for.
  async until(expression, timeoutMs = 20000, frame = this.p.mainFrame()) {
    frame ??= this.p.mainFrame();
    try {
      await frame.waitForFunction(expression, { polling: 20, timeout: timeoutMs });
    } catch (e) {
      if (e.name === 'TimeoutError') throw new Error(`timed out after ${timeoutMs / 1000} s waiting for ${expression}`);
      throw e;
    }
  }

  // Resolves once the page has drawn twice more.
  settled() { return this.eval('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())))', 10000); }

  // The frame whose address begins with `origin`, once it has one.
  async frameOf(origin, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const frame = this.p.frames().find((f) => f.url().startsWith(origin));
      if (frame) return frame;
      if (Date.now() > end) throw new Error(`timed out after ${timeoutMs / 1000} s waiting for a frame from ${origin}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // A key press by its KeyboardEvent.code ('Space', 'F11', 'KeyC'), with
  // modifiers held ('Control', 'Alt').
  async key(code, modifiers = []) {
    const steps = async () => {
      for (const m of modifiers) await this.p.keyboard.down(m);
      await this.p.keyboard.press(code === 'Space' ? ' ' : code);  // WebDriver BiDi knows the space bar by its key
      for (const m of modifiers.slice().reverse()) await this.p.keyboard.up(m);
    };
    await within(steps(), 10000, `the key ${[...modifiers, code].join('+')}`);
  }

  // `text` put into the focused field as typing would.
  insertText(text) {
    // chromium takes it whole as the input method would; WebDriver BiDi
    // has no such step, and puppeteer's own stands in one character at a
    // time through the editing command, as here at once.
    return within(this.browser.chromium ? this.p.keyboard.sendCharacter(text)
      : this.eval(`document.execCommand('insertText', false, ${JSON.stringify(text)})`), 20000, 'text to be typed');
  }

  mouseMove(x, y) { return within(this.p.mouse.move(x, y), 10000, `the pointer to move to ${x},${y}`); }

  // A click at (x, y), a double click with count 2 (the two clicks of one).
  click(x, y, count = 1) { return within(this.p.mouse.click(x, y, { count }), 10000, `a click at ${x},${y}`); }

  // A touch and its end at (x, y).
  tap(x, y) { return within(this.p.touchscreen.tap(x, y), 10000, `a tap at ${x},${y}`); }

  // The middle of an element's box, in CSS pixels of the page.
  centre(selector) {
    return this.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
  }

  // The file at `path` chosen in the file field `selector`.
  async chooseFile(selector, path) {
    const field = await within(this.p.$(selector), 10000, `the file field ${selector}`);
    await within(field.uploadFile(path), 20000, `${basename(path)} to be chosen in ${selector}`);
  }

  // The file at `path` dragged from outside the page and dropped at (x, y).
  async dropFile(x, y, path) {
    if (this.browser.chromium) {
      // chromium's own drag of a file from the desktop.
      const cdp = await this.p.createCDPSession();
      const data = { items: [], files: [path], dragOperationsMask: 1 };
      for (const type of ['dragEnter', 'dragOver', 'drop'])
        await within(cdp.send('Input.dispatchDragEvent', { type, x, y, data }), 10000, `the drag's ${type}`);
      await cdp.detach();
      return;
    }
    // WebDriver BiDi cannot drag a file into a page: the page gets the
    // events a drop gives, with the file's bytes, at the place.
    const bytes = readFileSync(path).toString('base64');
    await this.eval(`(() => {
      const file = new File([Uint8Array.from(atob('${bytes}'), (c) => c.charCodeAt(0))], ${JSON.stringify(basename(path))},
        { type: 'image/png' });
      const data = new DataTransfer();
      data.items.add(file);
      const at = document.elementFromPoint(${x}, ${y});
      for (const type of ['dragenter', 'dragover', 'drop'])
        at.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true, clientX: ${x}, clientY: ${y} }));
      return 1;
    })()`);
  }

  async screenshot(path) { await within(this.p.screenshot({ path }), 30000, `a screenshot into ${path}`); }

  // The one file downloaded into this tab's folder, once it is complete:
  // chromium writes NAME.crdownload, Firefox NAME.part (and NAME empty)
  // while it saves. `said()` gives what the page says, for the failure.
  async downloaded(said = async () => '', timeoutMs = 120000) {
    const dir = this.downloads;
    const end = Date.now() + timeoutMs;
    const partial = (n) => /\.(crdownload|part)$/.test(n);
    for (;;) {
      const names = readdirSync(dir);
      const done = names.filter((n) => !partial(n));
      if (done.length === 1 && !names.some(partial) && statSync(join(dir, done[0])).size > 0) return join(dir, done[0]);
      if (Date.now() > end)
        throw new Error(`timed out after ${timeoutMs / 1000} s waiting for a download into ${dir} ` +
          `(it holds ${JSON.stringify(names)}); the page says: ${await said()}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // A request of chromium's DevTools protocol for this tab (the
  // benchmarks' measures).
  async send(method, params = {}) {
    if (!this.cdp) {
      this.cdp = await within(this.p.createCDPSession(), 10000, 'a DevTools session');
      // Its scripts for new documents run only with its page domain on.
      await within(this.cdp.send('Page.enable'), 10000, 'the DevTools session\'s page domain');
    }
    return within(this.cdp.send(method, params), 60000, `an answer to ${method}`);
  }

  async close() {
    await within(this.p.close(), 20000, 'the tab to close');
    if (this.context) await within(this.context.close(), 20000, 'the tab\'s browser context to close');
  }

  // The player's interface for tests in this tab's window, or in the
  // window `at` (such as a frame's contentWindow).
  // `frame`: the player of another frame (a puppeteer frame, see frameOf).
  player(at = 'window', frame = undefined) { return new Player(this, at, frame); }
  get z() { return this.player(); }

  // The maker's interface for tests.
  get maker() { return new Maker(this); }

  // The video control's script, once the page has it; a video made by it
  // of `seconds` of the show (0: all of it, with the key script `keys`):
  // its codec, its sound's codec ('' for none), the page's note and its
  // bytes.
  untilVideo(timeoutMs = 20000) { return this.until(VIDEO, timeoutMs); }
  async makeVideo(seconds, keys = '') {
    const v = await this.eval(`${VIDEO}.make({ seconds: ${seconds}, keys: ${JSON.stringify(keys)} }).then(async (v) => {
      const bytes = new Uint8Array(await v.blob.arrayBuffer());
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return { codec: v.codec, audio: v.audio, note: v.note, data: btoa(s) };
    })`, 120000);
    return { codec: v.codec, audio: v.audio, note: v.note, bytes: Buffer.from(v.data, 'base64') };
  }
}

class Player {
  constructor(tab, at, frame) {
    this.tab = tab;
    this.z = PLAYER(at);
    this.in = frame;
  }

  get(member, timeoutMs) { return this.tab.eval(`${this.z}.${member}`, timeoutMs, this.in); }
  until(condition, timeoutMs) { return this.tab.until(`${this.z} && ${this.z}.${condition}`, timeoutMs, this.in); }
  // An expression of the player's document, and a wait for one.
  eval(expression) { return this.tab.eval(expression, undefined, this.in); }
  untilTrue(expression, timeoutMs) { return this.tab.until(expression, timeoutMs, this.in); }

  loaded() { return this.tab.until(`${this.z} && ${this.z}.state !== "loading"`, 20000); }
  state() { return this.get('state'); }
  frame() { return this.get('frame'); }       // frames run
  exitCode() { return this.get('exitCode'); }
  virtual() { return this.get('virtual'); }   // on the virtual clock
  shown() { return this.get('shown'); }       // frames shown
  skipped() { return this.get('skipped'); }   // frames the clock skipped
  starts() { return this.get('starts'); }     // runs started
  // Frames shown, run and skipped, read at one moment.
  async counts() {
    const [shown, frames, skipped] = await this.eval(`[${this.z}.shown, ${this.z}.frame, ${this.z}.skipped]`);
    return { shown, frames, skipped };
  }
  settings() { return this.get('settings'); } // the look and pace in force
  lookNote() { return this.get('lookNote'); }
  view() { return this.get('view()'); }       // the picture's box on the page, the frame's size
  status() { return this.get('status()'); }
  screenText() { return this.get('screenText()'); }
  // The picture's place on the canvas and a hash of each of its rows; and
  // its box on the window, through whatever the canvas is scaled by.
  canvasRows() { return this.get('canvasRows()'); }
  canvasBox() {
    return this.eval(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
      const c = ${this.z}.canvasRows(), kx = r.width / c.width, ky = r.height / c.height;
      return [r.left + c.x * kx, r.top + c.y * ky, c.w * kx, c.h * ky].map(Math.round); })()`);
  }
  playAgain() { return this.get('playAgain()'); }
  // The state once the player has run on the virtual clock up to `frame`
  // (1e9: to its end).
  runTo(frame) { return this.get(`runTo(${frame})`, 180000); }
  // The frame it shows, as RGB.
  async pixels() {
    const p = await this.get('pixels()');
    return { width: p.width, height: p.height, rgb: Buffer.from(p.rgb, 'base64') };
  }

  untilFrame(frame, timeoutMs = 30000) { return this.until(`frame > ${frame}`, timeoutMs); }
  untilState(state, timeoutMs = 20000) { return this.until(`state === ${JSON.stringify(state)}`, timeoutMs); }
  // Until the `starts`th run has begun (and is in `state`, when given).
  untilStarts(starts, state, timeoutMs = 20000) {
    return this.until(`starts === ${starts}${state ? ` && ${this.z}.state === ${JSON.stringify(state)}` : ''}`, timeoutMs);
  }
}

class Maker {
  constructor(tab) { this.tab = tab; }

  state(member) { return this.tab.eval(`${MAKER}.state.${member}`); }
  line(name) { return this.state(`lines.${name}`); }            // { kind, text } said of the picture, text, link
  pictureBy() { return this.state('pictureBy'); }               // who made the picture: the worker or the page
  link() { return this.tab.eval(`${MAKER}.link()`); }
  // The page it would save, and its intro's container bytes (as a string).
  async page() { return Buffer.from(await this.tab.eval(`new TextDecoder().decode(${MAKER}.pageBytes())`)); }
  intro() { return this.tab.eval(`Array.from(${MAKER}.introBytes()).join()`); }

  // A file picked in a way of `pick()`, once the maker has taken it; what
  // it says of the picture.
  async takes(pick) {
    const before = await this.state('pictureGeneration');
    await pick();
    await this.tab.until(`${MAKER}.state.pictureGeneration > ${before}`, 30000);
    return this.line('picture');
  }
  untilPreviewShown(timeoutMs = 30000) { return this.tab.until(`${MAKER}.state.previewShown`, timeoutMs); }
  // The preview of the intro as it is now, started afresh by its control.
  async restartPreview() {
    const generation = await this.tab.eval(`(document.getElementById("restart").click(), ${MAKER}.state.generation)`);
    const preview = PLAYER(PREVIEW);
    await this.tab.until(`${MAKER}.state.generation === ${generation} && ` +
      `${PREVIEW}.location.href.startsWith(${MAKER}.state.previewUrl) && ${preview} && ${preview}.state === "running"`, 30000);
  }
  // The player in the preview's frame.
  get preview() { return this.tab.player(PREVIEW); }
}

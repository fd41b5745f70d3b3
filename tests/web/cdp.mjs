// A small driver for Debian's chromium over the DevTools protocol: starts a
// headless browser with a fresh profile, opens pages, evaluates script,
// sends keys, takes screenshots, and collects every console message.
// Node 20: run with --experimental-websocket.
import { Connection, until } from './driver.mjs';

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

export class Browser extends Connection {
  static async launch({ width = 800, height = 600, extraArgs = [] } = {}) {
    const { proc, profile, url } = await Connection.start({
      name: 'chromium', program: CHROMIUM, listening: /DevTools listening on (ws:\/\/\S+)/,
      args: (profile) => [
        '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--disable-extensions', '--disable-features=Translate,MediaRouter', '--mute-audio',
        `--user-data-dir=${profile}`, '--remote-debugging-port=0', `--window-size=${width},${height}`,
        ...extraArgs, ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), 'about:blank',
      ],
    });
    const b = new Browser(proc, profile);
    await b.connect(url, { failure: (msg) => msg.error?.message, event: (msg) => !!msg.method });
    return b;
  }

  send(method, params = {}, sessionId) {
    return this.request(sessionId ? { method, params, sessionId } : { method, params });
  }

  async newPage({ width = 800, height = 600 } = {}) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    await page.init(width, height);
    return page;
  }

  close() { return this.end('Browser.close', 5000); }
}

export class Page {
  constructor(browser, targetId, sessionId) {
    this.b = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.console = [];   // every console message and uncaught exception
    this.events = [];
    browser.listeners.add((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === 'Runtime.consoleAPICalled')
        this.console.push(`console.${msg.params.type}: ${msg.params.args.map((a) => a.value ?? a.description).join(' ')}`);
      else if (msg.method === 'Runtime.exceptionThrown')
        this.console.push(`exception: ${msg.params.exceptionDetails.exception?.description ?? msg.params.exceptionDetails.text}`);
      else if (msg.method === 'Log.entryAdded')
        this.console.push(`log.${msg.params.entry.level}: ${msg.params.entry.text} ${msg.params.entry.url ?? ''}`);
      else this.events.push(msg);
    });
  }

  send(method, params) { return this.b.send(method, params, this.sessionId); }

  async init(width, height) {
    await this.send('Runtime.enable');
    await this.send('Log.enable');
    await this.send('Page.enable');
    await this.resize(width, height);
  }

  // The page's size in CSS pixels; `ratio` device pixels to each, and a
  // phone's touch screen when `touch`.
  async resize(width, height, { ratio = 1, touch = false } = {}) {
    await this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: ratio, mobile: touch });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: touch, maxTouchPoints: touch ? 5 : 1 });
  }

  // Opens `url` and resolves once its load event has fired.
  async goto(url) {
    const loaded = this.waitEvent('Page.loadEventFired', 30000);
    const r = await this.send('Page.navigate', { url });
    if (r.errorText) throw new Error(`cannot open ${url}: ${r.errorText}`);
    await loaded;
  }

  waitEvent(method, timeoutMs) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { this.b.listeners.delete(l); reject(new Error(`no ${method} within ${timeoutMs} ms`)); }, timeoutMs);
      const l = (msg) => {
        if (msg.sessionId === this.sessionId && msg.method === method) {
          clearTimeout(timer);
          this.b.listeners.delete(l);
          resolve(msg.params);
        }
      };
      this.b.listeners.add(l);
    });
  }

  // The value of a script expression (promises are awaited).
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails)
      throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    return r.result.value;
  }

  // Waits until `expression` is true (polled), or fails after timeoutMs.
  until(expression, timeoutMs = 20000) { return until(this, expression, timeoutMs); }

  // A key press (down and up) by its KeyboardEvent.code, with modifiers
  // (1 Alt, 2 Ctrl, 4 Meta, 8 Shift).
  async key(code, { key = code, text, keyCode = 0, modifiers = 0 } = {}) {
    const base = { code, key, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers };
    await this.send('Input.dispatchKeyEvent', { type: text ? 'keyDown' : 'rawKeyDown', text, ...base });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }

  async close() { await this.b.send('Target.closeTarget', { targetId: this.targetId }); }
}

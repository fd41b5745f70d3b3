// A small driver for Debian's firefox-esr over WebDriver BiDi: starts a
// headless browser with a fresh profile, opens pages, evaluates script,
// sends keys, takes screenshots, and collects every console message.
// Node 20: run with --experimental-websocket.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';

// No first-run pages, updates, reports or other traffic of its own.
const PREFS = {
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'browser.startup.page': 0,
  'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.reportingpolicy.firstRun': false,
  'app.update.disabledForTesting': true,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'extensions.update.enabled': false,
  'media.autoplay.default': 0,
};

export class Firefox {
  static async launch({ width = 800, height = 600 } = {}) {
    if (typeof WebSocket === 'undefined')
      throw new Error('this node has no WebSocket client: run it with --experimental-websocket');
    const profile = mkdtempSync(join(tmpdir(), 'zorvex-firefox-'));
    writeFileSync(join(profile, 'user.js'),
      Object.entries(PREFS).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
    const args = ['--headless', '--no-remote', '--profile', profile, '--remote-debugging-port', '0',
      '--width', String(width), '--height', String(height), 'about:blank'];
    const proc = spawn(FIREFOX, args, { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' } });
    let stderr = '';
    const url = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`firefox did not start within 60 s:\n${stderr}`)), 60000);
      proc.on('error', (e) => { clearTimeout(timer); reject(new Error(`cannot start ${FIREFOX}: ${e.message}`)); });
      proc.on('exit', (code) => { clearTimeout(timer); reject(new Error(`firefox ended at once (exit ${code}):\n${stderr}`)); });
      proc.stderr.on('data', (d) => {
        stderr += d;
        const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(stderr);
        if (m) { clearTimeout(timer); resolve(m[1]); }
      });
    });
    const b = new Firefox(proc, profile);
    await b.connect(`${url}/session`);
    await b.send('session.new', { capabilities: { alwaysMatch: { acceptInsecureCerts: false } } });
    await b.send('session.subscribe', { events: ['log.entryAdded'] });
    return b;
  }

  constructor(proc, profile) {
    this.proc = proc;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
  }

  connect(url) {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(url);
      this.ws.onopen = () => resolve();
      this.ws.onerror = () => reject(new Error('cannot reach firefox over WebDriver BiDi'));
      this.ws.onmessage = (e) => {
        const msg = JSON.parse(e.data);
        if (msg.id && this.pending.has(msg.id)) {
          const { resolve: ok, reject: fail, method } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          if (msg.type === 'error') fail(new Error(`${method}: ${msg.error}: ${msg.message}`));
          else ok(msg.result);
        } else if (msg.type === 'event') {
          for (const l of this.listeners) l(msg);
        }
      };
    });
  }

  send(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.ws.send(JSON.stringify({ id, method, params }));
    });
  }

  async newPage({ width = 800, height = 600 } = {}) {
    const { context } = await this.send('browsingContext.create', { type: 'tab' });
    const page = new FirefoxPage(this, context);
    await page.resize(width, height);
    return page;
  }

  async close() {
    try { await this.send('browser.close'); } catch { /* already gone */ }
    await new Promise((r) => { if (this.proc.exitCode !== null) r(); else { this.proc.on('exit', r); setTimeout(r, 10000); } });
    if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
    rmSync(this.profile, { recursive: true, force: true });
  }
}

export class FirefoxPage {
  constructor(browser, context) {
    this.b = browser;
    this.context = context;
    this.console = [];   // every console message and uncaught exception
    browser.listeners.add((msg) => {
      if (msg.method === 'log.entryAdded' && msg.params.source?.context === context)
        this.console.push(`${msg.params.type}.${msg.params.level}: ${msg.params.text}`);
    });
  }

  // The page's size in CSS pixels, `ratio` device pixels to each.
  resize(width, height, { ratio = 1 } = {}) {
    return this.b.send('browsingContext.setViewport',
      { context: this.context, viewport: { width, height }, devicePixelRatio: ratio });
  }

  // Opens `url` and resolves once its load event has fired.
  goto(url) {
    return this.b.send('browsingContext.navigate', { context: this.context, url, wait: 'complete' });
  }

  // The value of a script expression (promises are awaited), through JSON.
  async eval(expression) {
    const r = await this.b.send('script.evaluate', {
      expression: `(async () => JSON.stringify(await (${expression})))()`, target: { context: this.context },
      awaitPromise: true, resultOwnership: 'none',
    });
    if (r.type === 'exception') throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.type === 'string' ? JSON.parse(r.result.value) : undefined;
  }

  // Waits until `expression` is true (polled), or fails after timeoutMs.
  async until(expression, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      if (await this.eval(expression)) return;
      if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  // A key press (down and up) by its key value (' ' for the space bar).
  key(value) {
    return this.b.send('input.performActions', {
      context: this.context,
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }],
    });
  }

  async screenshot() {
    const { data } = await this.b.send('browsingContext.captureScreenshot', { context: this.context });
    return Buffer.from(data, 'base64');
  }

  close() { return this.b.send('browsingContext.close', { context: this.context }); }
}

// A small driver for Debian's firefox-esr over WebDriver BiDi: starts a
// headless browser with a fresh profile, opens pages, evaluates script,
// sends keys, takes screenshots, and collects every console message.
// Node 20: run with --experimental-websocket.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Connection, until } from './driver.mjs';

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

export class Firefox extends Connection {
  static async launch({ width = 800, height = 600 } = {}) {
    const { proc, profile, url } = await Connection.start({
      name: 'firefox', program: FIREFOX, listening: /WebDriver BiDi listening on (ws:\/\/\S+)/, timeoutMs: 60000,
      env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' },
      args: (profile) => {
        writeFileSync(join(profile, 'user.js'),
          Object.entries(PREFS).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
        return ['--headless', '--no-remote', '--profile', profile, '--remote-debugging-port', '0',
          '--width', String(width), '--height', String(height), 'about:blank'];
      },
    });
    const b = new Firefox(proc, profile);
    await b.connect(`${url}/session`, {
      failure: (msg) => msg.type === 'error' && `${msg.error}: ${msg.message}`, event: (msg) => msg.type === 'event',
    });
    await b.send('session.new', { capabilities: { alwaysMatch: { acceptInsecureCerts: false } } });
    await b.send('session.subscribe', { events: ['log.entryAdded'] });
    return b;
  }

  send(method, params = {}) { return this.request({ method, params }); }

  async newPage({ width = 800, height = 600 } = {}) {
    const { context } = await this.send('browsingContext.create', { type: 'tab' });
    const page = new FirefoxPage(this, context);
    await page.resize(width, height);
    return page;
  }

  // Downloads go to `dir` without asking.
  downloadTo(dir) {
    return this.send('browser.setDownloadBehavior', { downloadBehavior: { type: 'allowed', destinationFolder: dir } });
  }

  close() { return this.end('browser.close', 10000); }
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

  // Runs `source` in this tab before each page's own script, in a block of
  // its own.
  beforeScripts(source) {
    return this.b.send('script.addPreloadScript',
      { functionDeclaration: `() => {${source}}`, contexts: [this.context] });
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
  until(expression, timeoutMs = 20000) { return until(this, expression, timeoutMs); }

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

// What the two browser drivers share (cdp.mjs for chromium, bidi.mjs for
// firefox-esr): a headless browser started with a fresh profile that says
// on its standard error where it listens, one WebSocket with numbered
// requests, and its end. Node 20: run with --experimental-websocket.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export class Connection {
  // Starts `program` with args(profile) and waits up to timeoutMs for
  // `listening` (a pattern whose first group is the WebSocket's address)
  // on its standard error.
  static async start({ name, program, args, listening, timeoutMs = 30000, env = process.env }) {
    if (typeof WebSocket === 'undefined')
      throw new Error('this node has no WebSocket client: run it with --experimental-websocket');
    const profile = mkdtempSync(join(tmpdir(), `zorvex-${name}-`));
    const proc = spawn(program, args(profile), { stdio: ['ignore', 'ignore', 'pipe'], env });
    let stderr = '';
    const url = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${name} did not start within ${timeoutMs / 1000} s:\n${stderr}`)), timeoutMs);
      proc.on('error', (e) => { clearTimeout(timer); reject(new Error(`cannot start ${program}: ${e.message}`)); });
      proc.on('exit', (code) => { clearTimeout(timer); reject(new Error(`${name} ended at once (exit ${code}):\n${stderr}`)); });
      proc.stderr.on('data', (d) => {
        stderr += d;
        const m = listening.exec(stderr);
        if (m) { clearTimeout(timer); resolve(m[1]); }
      });
    });
    return { proc, profile, url };
  }

  constructor(proc, profile) {
    this.proc = proc;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
  }

  // `failure(msg)`: the error text of an answer, or nothing; `event(msg)`:
  // whether a message that answers no request goes to the listeners.
  connect(url, { failure, event }) {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(url);
      this.ws.onopen = () => resolve();
      this.ws.onerror = () => reject(new Error(`cannot reach the browser at ${url}`));
      this.ws.onmessage = (e) => {
        const msg = JSON.parse(e.data);
        if (msg.id && this.pending.has(msg.id)) {
          const { resolve: ok, reject: fail, method } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          const error = failure(msg);
          if (error) fail(new Error(`${method}: ${error}`));
          else ok(msg.result);
        } else if (event(msg)) {
          for (const l of this.listeners) l(msg);
        }
      };
    });
  }

  // Every request has a time limit (a browser that stops answering fails
  // the step that asked, naming what it waited for, instead of hanging).
  request(message, timeoutMs = 120000) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${message.method}: no answer from the browser within ${timeoutMs / 1000} s`));
      }, timeoutMs);
      const done = (f) => (v) => { clearTimeout(timer); f(v); };
      this.pending.set(id, { resolve: done(resolve), reject: done(reject), method: message.method });
      this.ws.send(JSON.stringify({ id, ...message }));
    });
  }

  // Asks the browser to close (`method`), waits for it up to waitMs, then
  // ends it and removes its profile.
  async end(method, waitMs) {
    try { await this.request({ method, params: {} }); } catch { /* already gone */ }
    await new Promise((r) => { if (this.proc.exitCode !== null) r(); else { this.proc.on('exit', r); setTimeout(r, waitMs); } });
    if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// Polls `page.eval(expression)` until it is true, or fails after timeoutMs.
export async function until(page, expression, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await page.eval(expression)) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

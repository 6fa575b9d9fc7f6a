// SPDX-License-Identifier: GPL-3.0-or-later
// A small client of Chromium's DevTools protocol over a pipe, with nothing from npm: Chromium
// started with --remote-debugging-pipe reads commands on its fd 3 and writes answers and events
// on its fd 4, each message a JSON text ended by a NUL byte. Its pages offer what the browser
// tests need, named as in the usual browser-automation libraries: goto, evaluate,
// waitForFunction, keyboard.press, click, isVisible, locator(...).allTextContents, screenshot.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const commandTimeoutMs = 60000;

// One pipe to the browser: commands answered by id, events handed to who listens for them.
class Connection {
  constructor(input, output) {
    this.input = input;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Map();
    this.closed = null;
    let buffered = Buffer.alloc(0);
    output.on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      let end;
      while ((end = buffered.indexOf(0)) >= 0) {
        const text = buffered.subarray(0, end).toString('utf8');
        buffered = buffered.subarray(end + 1);
        this.dispatch(JSON.parse(text));
      }
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const call = this.pending.get(message.id);
      if (!call) return;
      this.pending.delete(message.id);
      clearTimeout(call.timer);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
      return;
    }
    for (const listener of this.listeners.get(message.method) || []) listener(message.params, message.sessionId);
  }

  send(method, params = {}, sessionId = undefined) {
    if (this.closed) return Promise.reject(new Error(`${method}: ${this.closed}`));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method}: no answer from the browser in ${commandTimeoutMs} ms`));
      }, commandTimeoutMs);
      this.pending.set(id, { method, resolve, reject, timer });
      this.input.write(JSON.stringify(message) + '\0');
    });
  }

  // Calls listener(params, sessionId) for every event of this method; returns how to stop.
  on(method, listener) {
    if (!this.listeners.has(method)) this.listeners.set(method, new Set());
    this.listeners.get(method).add(listener);
    return () => this.listeners.get(method).delete(listener);
  }

  fail(reason) {
    this.closed = reason;
    for (const call of this.pending.values()) {
      clearTimeout(call.timer);
      call.reject(new Error(`${call.method}: ${reason}`));
    }
    this.pending.clear();
  }
}

// Starts the browser at `executable` with these extra arguments, headless (or, headless: false,
// in windows on the display DISPLAY names), in a profile folder of its own that goes when it
// closes.
export async function launchChromium(executable, args, { headless = true } = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), 'retrace-chromium-'));
  const child = spawn(executable, [...(headless ? ['--headless'] : []), '--remote-debugging-pipe',
    `--user-data-dir=${profile}`, '--no-startup-window', ...args], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  // Chromium's own log lines stay out of the tests' output unless it fails to start.
  let log = '';
  child.stderr.on('data', (chunk) => { log = (log + chunk).slice(-4000); });
  const connection = new Connection(child.stdio[3], child.stdio[4]);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  exited.then((code) => connection.fail(`the browser exited (${code})`));
  child.stdio[3].on('error', () => {});  // a write after the browser went is reported by fail()
  // A test run that stops before closing the browser takes it and its profile along.
  const cleanUp = () => {
    child.kill('SIGKILL');
    rmSync(profile, { recursive: true, force: true });
  };
  process.on('exit', cleanUp);
  exited.then(() => process.off('exit', cleanUp));
  try {
    await connection.send('Browser.getVersion');
  } catch (error) {
    child.kill('SIGKILL');
    rmSync(profile, { recursive: true, force: true });
    throw new Error(`${executable} did not start: ${error.message}\n${log}`);
  }
  return new Browser(connection, child, exited, profile);
}

class Browser {
  constructor(connection, child, exited, profile) {
    Object.assign(this, { connection, child, exited, profile });
  }

  // A page in a browser context of its own (no cookies or storage shared with other pages),
  // its viewport this size (null: the window's own size). touch: as a phone is, a touch
  // screen and no mouse; media: CSS media features, [{name, value}].
  async newPage({ viewport = { width: 1280, height: 720 }, touch = false, media = [] } = {}) {
    const { browserContextId } = await this.connection.send('Target.createBrowserContext', { disposeOnDetach: true });
    const { targetId } = await this.connection.send('Target.createTarget', { url: 'about:blank', browserContextId });
    const { sessionId } = await this.connection.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this.connection, sessionId, browserContextId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    if (viewport) {
      await page.send('Emulation.setDeviceMetricsOverride',
        { width: viewport.width, height: viewport.height, deviceScaleFactor: 1, mobile: touch });
    }
    if (touch) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    if (media.length) await page.send('Emulation.setEmulatedMedia', { features: media });
    return page;
  }

  async close() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.connection.send('Browser.close').catch(() => {});
      const killer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
      await this.exited;
      clearTimeout(killer);
    }
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// What a key name the tests press stands for: its key, its Windows key code, its text and
// where on the keyboard it sits (1: the left one of a pair, 3: the keypad).
const keys = {
  Minus: { key: '-', keyCode: 189, text: '-' },
  Equal: { key: '=', keyCode: 187, text: '=' },
  NumpadSubtract: { key: '-', keyCode: 109, text: '-', location: 3 },
  NumpadAdd: { key: '+', keyCode: 107, text: '+', location: 3 },
  Escape: { key: 'Escape', keyCode: 27 },
  Tab: { key: 'Tab', keyCode: 9 },
  Enter: { key: 'Enter', keyCode: 13, text: '\r' },
  Space: { key: ' ', keyCode: 32, text: ' ' },
  ArrowLeft: { key: 'ArrowLeft', keyCode: 37 },
  ArrowRight: { key: 'ArrowRight', keyCode: 39 },
  ArrowUp: { key: 'ArrowUp', keyCode: 38 },
  ArrowDown: { key: 'ArrowDown', keyCode: 40 },
  F5: { key: 'F5', keyCode: 116 },
  Alt: { key: 'Alt', code: 'AltLeft', keyCode: 18, location: 1, modifier: 1 },
  Control: { key: 'Control', code: 'ControlLeft', keyCode: 17, location: 1, modifier: 2 },
  Shift: { key: 'Shift', code: 'ShiftLeft', keyCode: 16, location: 1, modifier: 8 },
};
for (let c = 0; c < 26; ++c) {
  const letter = String.fromCharCode(97 + c);
  keys[`Key${letter.toUpperCase()}`] = { key: letter, keyCode: 65 + c, text: letter };
}
for (let d = 0; d < 10; ++d) keys[`Digit${d}`] = { key: String(d), keyCode: 48 + d, text: String(d) };

function keyEvent(type, name, modifiers, text) {
  const key = keys[name];
  if (!key) throw new Error(`keyboard.press: no key named ${name}`);
  // The protocol's location tells left from right; the keypad is a flag of its own.
  return { type, key: key.key, code: key.code || name, windowsVirtualKeyCode: key.keyCode,
    nativeVirtualKeyCode: key.keyCode, location: key.location === 3 ? 0 : key.location || 0,
    isKeypad: key.location === 3, modifiers, text, unmodifiedText: text };
}

class Page {
  constructor(connection, sessionId, browserContextId) {
    Object.assign(this, { connection, sessionId, browserContextId });
    this.handlers = { console: [], pageerror: [] };
    this.stops = [
      connection.on('Runtime.consoleAPICalled', (params, session) => {
        if (session !== sessionId) return;
        // As a console shows them: the arguments' values, or their descriptions, by spaces.
        const text = params.args.map((arg) => (arg.value !== undefined ? String(arg.value)
          : arg.unserializableValue ?? arg.description ?? '')).join(' ');
        for (const handler of this.handlers.console) handler({ text: () => text, type: () => params.type });
      }),
      connection.on('Runtime.exceptionThrown', (params, session) => {
        if (session !== sessionId) return;
        const details = params.exceptionDetails;
        const error = details.exception?.description ?? details.text;
        for (const handler of this.handlers.pageerror) handler(error);
      }),
    ];
    this.keyboard = { press: (combination) => this.press(combination) };
  }

  send(method, params = {}) {
    return this.connection.send(method, params, this.sessionId);
  }

  on(event, handler) {
    this.handlers[event].push(handler);
  }

  // Navigates to url and waits for its load event.
  async goto(url, { timeout = 30000 } = {}) {
    let stop;
    const loaded = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`goto ${url}: no load event in ${timeout} ms`)), timeout);
      stop = this.connection.on('Page.loadEventFired', (params, session) => {
        if (session === this.sessionId) { clearTimeout(timer); resolve(); }
      });
    });
    try {
      const { errorText } = await this.send('Page.navigate', { url });
      if (errorText) throw new Error(`goto ${url}: ${errorText}`);
      await loaded;
    } finally {
      stop();
    }
  }

  // Runs fn(arg) in the page (arg as JSON), waits for a promise it returns, and hands back
  // the value as JSON carries it. userGesture: the call counts as the user's doing.
  async evaluate(fn, arg, { userGesture = false } = {}) {
    const expression = typeof fn === 'function' ? `(${fn})(${JSON.stringify(arg)})` : String(fn);
    const { result, exceptionDetails } = await this.send('Runtime.evaluate',
      { expression, awaitPromise: true, returnByValue: true, userGesture });
    if (exceptionDetails) {
      throw new Error(`evaluate: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    }
    return result.value;
  }

  // Waits until fn(arg) is true in the page, asking it again every 50 ms.
  async waitForFunction(fn, arg, { timeout = 30000 } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, arg);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`waitForFunction: ${fn} not true in ${timeout} ms`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  waitForTimeout(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // Presses a key, or modifiers and a key ('Alt+Enter'), as the keyboard sends them: the
  // modifiers go down first and up last, each key down then up.
  async press(combination) {
    const names = combination.split('+');
    let modifiers = 0;
    for (const name of names) {
      const key = keys[name];
      modifiers |= key?.modifier || 0;
      // A key that types text goes as keyDown (which types it); others as rawKeyDown.
      // Text is not typed with Alt or Control held, as on a real keyboard.
      const text = key?.text && !(modifiers & 3) ? key.text : undefined;
      await this.send('Input.dispatchKeyEvent', keyEvent(text ? 'keyDown' : 'rawKeyDown', name, modifiers, text));
    }
    for (const name of names.reverse()) {
      await this.send('Input.dispatchKeyEvent', keyEvent('keyUp', name, modifiers));
      modifiers &= ~(keys[name].modifier || 0);
    }
  }

  // Clicks the middle of the element, with the mouse, as a user would.
  async click(selector, { timeout = 30000 } = {}) {
    await this.waitForFunction((s) => {
      const element = document.querySelector(s);
      if (!element) return false;
      element.scrollIntoView({ block: 'center', inline: 'center' });
      const box = element.getBoundingClientRect();
      return box.width > 0 && box.height > 0;
    }, selector, { timeout });
    const { x, y } = await this.evaluate((s) => {
      const box = document.querySelector(s).getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    }, selector);
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1 });
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1 });
  }

  // A finger's tap on the middle of the element.
  async tap(selector) {
    const { x, y } = await this.evaluate((s) => {
      const box = document.querySelector(s).getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    }, selector);
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  // Whether the element is there with a box of some size and not hidden.
  isVisible(selector) {
    return this.evaluate((s) => {
      const element = document.querySelector(s);
      if (!element) return false;
      const box = element.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(element).visibility !== 'hidden';
    }, selector);
  }

  locator(selector) {
    return {
      allTextContents: () => this.evaluate((s) => Array.from(document.querySelectorAll(s), (e) => e.textContent), selector),
    };
  }

  // The viewport as a PNG.
  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }

  async close() {
    for (const stop of this.stops) stop();
    await this.connection.send('Target.disposeBrowserContext', { browserContextId: this.browserContextId });
  }
}
